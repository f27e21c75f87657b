#pragma once
// A server that never answers: a listener on address:port whose accept queue
// is full, so that a new connect to it hangs (the system drops its SYN
// instead of answering). Loopback refuses a closed port at once, and no test
// may send a packet off this machine, so this is the way to get a connect
// that waits for its time limit. Port 21 needs root.
#include <string>
#include <vector>

namespace vask::test {

class SaturatedListener {
public:
    SaturatedListener(std::string address, int port);
    ~SaturatedListener();
    SaturatedListener(const SaturatedListener&) = delete;
    SaturatedListener& operator=(const SaturatedListener&) = delete;

    // True once a connect to it hangs.
    bool saturated() const { return saturated_; }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    int listener_ = -1;
    std::vector<int> fillers_;
    bool saturated_ = false;
};

}  // namespace vask::test
