#pragma once
// How a worker thread wakes the loop: an eventfd that the loop watches for
// reading and the worker writes to. It carries no data; what the worker made
// is handed over under the worker's own lock, and the loop drains the
// descriptor before it looks.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vask {

class LoopWaker {
public:
    LoopWaker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~LoopWaker() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopWaker(const LoopWaker&) = delete;
    LoopWaker& operator=(const LoopWaker&) = delete;

    // -1 when the system gave no descriptor.
    int fd() const { return fd_; }
    // From any thread.
    void wake() const {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
    }
    // From the loop, when the descriptor is readable.
    void drain() const {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
    }

private:
    int fd_;
};

}  // namespace vask
