#pragma once
// One request and its answer over UDP, for the small protocols that work
// that way (time, STUN, PCP, NAT-PMP). The helper knows no protocol: the
// caller makes each datagram it sends (with a random identifier of its own,
// see net/random_bytes.h) and judges each datagram that comes back.
//
// The server is named by host name or dotted address; a name is looked up
// without blocking the loop (net/name_lookup.h). The socket is a connected
// UDP socket, so only the server's address and port can answer (and every
// datagram's source is checked once more), and an ICMP error such as "port
// unreachable" ends the exchange at once with the system's description.
//
// The request is sent up to `tries` times, a new one each `try_ms` without
// an acceptable answer (each wait `backoff` times the one before, if asked);
// the exchange fails with "no answer" text when the last try's time has
// passed too, or when the whole exchange, name lookup included, has taken
// `total_ms` (if given). An answer to any try counts: the caller's
// check recognises its own identifiers. Everything runs on the loop: start()
// returns at once and reports through its done callback; run() waits through
// the loop (other events run meanwhile) and returns the result.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/event_loop.h"

namespace vask {

// What the caller's protocol makes of one datagram from the server.
struct UdpVerdict {
    enum class Kind { ignore, accept, fail };
    Kind kind = Kind::ignore;
    std::string reason;  // fail: why, in words for the user (the server refused, ...)

    static UdpVerdict ignored() { return {}; }
    static UdpVerdict accepted() { return {Kind::accept, ""}; }
    static UdpVerdict failed(std::string why) { return {Kind::fail, std::move(why)}; }
};

struct UdpExchangeLimits {
    int tries = 3;      // sends of the request, at least 1
    int try_ms = 5000;  // the wait after the first send
    int lookup_ms = 0;  // for a host name; 0 or less: the tries' time (at most total_ms)
    int backoff = 1;    // each later wait is the one before times this (2: 500, 1000, 2000 ms)
    int total_ms = 0;   // above 0: the whole exchange, lookup included, ends by then

    // The wait after send n (from 0), and the time of all tries together.
    int wait_ms(int try_index) const;
    int tries_ms() const;
};

struct UdpExchangeResult {
    enum class Status {
        answered,   // the check accepted a datagram: `datagram`, `received_at`
        refused,    // the check failed the exchange on a datagram: `message` is its reason
        no_answer,  // no acceptable datagram within the tries (error ETIMEDOUT)
        failed,     // the name lookup, the socket or an ICMP error (error: its errno)
        cancelled,  // cancelled, or the helper was destroyed while run() waited
    };
    Status status = Status::cancelled;
    int error = 0;
    std::string message;  // for every status but answered: what went wrong, for the user
    std::string datagram;
    std::chrono::system_clock::time_point received_at{};  // the kernel's receive time
    std::string server;                                   // the dotted address asked, once known
    int tries_sent = 0;

    bool answered() const { return status == Status::answered; }
};

class UdpExchange {
public:
    // The datagram of try n (from 0), made just before it is sent.
    using MakeRequest = std::function<std::string(int try_index)>;
    // The verdict on a datagram from the server, with its receive time.
    using Check = std::function<UdpVerdict(std::string_view datagram,
                                           std::chrono::system_clock::time_point received_at)>;
    using Done = std::function<void(const UdpExchangeResult&)>;

    // The longest datagram taken; a longer one is ignored (no protocol of
    // ours sends one).
    static constexpr std::size_t kMaxDatagram = 4096;

    explicit UdpExchange(EventLoop& loop);
    ~UdpExchange();  // abandons a running exchange: its done never runs
    UdpExchange(const UdpExchange&) = delete;
    UdpExchange& operator=(const UdpExchange&) = delete;

    // Starts an exchange with host:port (a running one is abandoned). done
    // runs once, from the loop, never inside start. For a dotted address the
    // first try is made and sent inside start; other tries and every check
    // come from the loop. make_request and check may cancel or destroy this
    // object.
    void start(const std::string& host, int port, const UdpExchangeLimits& limits, MakeRequest make_request,
               Check check, Done done);
    // The same, waiting for the result through the loop.
    UdpExchangeResult run(const std::string& host, int port, const UdpExchangeLimits& limits,
                          MakeRequest make_request, Check check);
    // Abandons a running exchange; its done does not run.
    void cancel();
    bool running() const;

    struct State;  // of the running exchange; defined in the source

private:
    EventLoop& loop_;
    std::shared_ptr<State> state_;
};

}  // namespace vask
