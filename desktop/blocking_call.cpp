#include "desktop/blocking_call.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace vask {

int run_blocking_call(EventLoop& loop, const std::function<int()>& call) {
    // The worker says it is done through a pipe the loop watches.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return call();  // no pipe: here, then
    int result = 0;
    std::thread worker([&result, &call, done = ends[1]] {
        result = call();
        const char byte = 1;
        while (::write(done, &byte, 1) < 0 && errno == EINTR) {
        }
    });
    bool finished = false;
    const EventLoop::Id watch = loop.watch_fd(ends[0], true, false, [&finished](FdReady) { finished = true; });
    loop.wait_until([&finished] { return finished; }, -1);
    loop.unwatch(watch);
    worker.join();  // the result is the worker's last write: read only after the join
    ::close(ends[0]);
    ::close(ends[1]);
    return result;
}

}  // namespace vask
