// A non-blocking listener when the process has no descriptor left (EMFILE):
// the caller is accepted and closed at once, the listener does not wake the
// loop again and again, and it goes on working once descriptors are free.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "desktop/poll_loop.h"
#include "net/socket.h"
#include "tests/net/loopback_peer.h"

namespace vask {
namespace {

using test::Fd;
using test::kLoopback;

// Lowers the descriptor limit to what is open now and fills every free
// number below it, so the next descriptor fails with EMFILE; undone on
// destruction.
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        source_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        int highest = source_;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
        rlimit low = saved_;
        low.rlim_cur = rlim_t(highest + 1);
        if (source_ < 0 || ::setrlimit(RLIMIT_NOFILE, &low) != 0) return;
        for (int fd; (fd = ::fcntl(source_, F_DUPFD_CLOEXEC, 0)) >= 0;) fillers_.push_back(fd);
        ok_ = errno == EMFILE;
    }
    ~DescriptorsExhausted() { release(); }
    void release() {
        for (int fd : fillers_) ::close(fd);
        fillers_.clear();
        if (source_ >= 0) ::close(source_);
        source_ = -1;
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    int source_ = -1;
    std::vector<int> fillers_;
    bool ok_ = false;
};

// A connection the system completes by itself into the listener's queue.
Fd queued_caller(int port) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in to = test::loopback_address(port);
    ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd entry{fd.get(), POLLOUT, 0};
    ::poll(&entry, 1, 2000);
    return fd;
}

// Closed by the other side: end of data or a reset, not just silence.
bool closed_by_peer(int fd) {
    if (!test::wait_readable(fd, 2000)) return false;
    char byte;
    ssize_t got = ::recv(fd, &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

TEST(SocketAcceptLimit, ACallerWithoutADescriptorLeftIsClosedAndTheListenerGoesOn) {
    PollLoop loop;
    Socket listener(loop, 0);
    listener.set_blocking(false);
    ASSERT_TRUE(listener.set_bind_address(kLoopback));
    ASSERT_EQ(listener.listen(), 0);
    std::vector<int> handed_out;
    listener.on_connection_pending = [&](int, int handle) { handed_out.push_back(handle); };
    const int port = listener.local_port();
    // One caller taken as usual first. (It also lets the sanitizers' runtime
    // set itself up while it can still open what it needs.)
    {
        Fd first = queued_caller(port);
        ASSERT_TRUE(loop.wait_until([&] { return handed_out.size() == 1; }, 5000));
        Socket taken(loop);
        ASSERT_EQ(taken.attach(handed_out[0]), 0);
        handed_out.clear();
    }
    std::vector<Fd> callers;
    for (int i = 0; i < 3; ++i) callers.push_back(queued_caller(port));

    DescriptorsExhausted exhausted;
    ASSERT_TRUE(exhausted.ok());
    // Each pass of the loop tests the condition once: a listener woken again
    // and again by a connection it cannot take would make thousands.
    int passes = 0;
    loop.wait_until([&] { return ++passes < 0; }, 300);
    EXPECT_LT(passes, 50);
    EXPECT_TRUE(handed_out.empty());
    for (Fd& caller : callers) EXPECT_TRUE(closed_by_peer(caller.get()));
    EXPECT_TRUE(listener.listening());

    exhausted.release();
    Fd later = queued_caller(port);
    ASSERT_TRUE(loop.wait_until([&] { return handed_out.size() == 1; }, 5000));
    Socket taken(loop);
    EXPECT_EQ(taken.attach(handed_out[0]), 0);
    EXPECT_EQ(taken.write("ok"), 2);
    char reply[2];
    ASSERT_TRUE(test::wait_readable(later.get(), 2000));
    EXPECT_EQ(::recv(later.get(), reply, 2, 0), 2);
}

}  // namespace
}  // namespace vask
