#pragma once
// The time-server client (aliveTime1): an SNTP client (RFC 4330) over UDP
// port 123. It knows the loop, its UDP exchanges and a report sink, never
// the window.
//
// A request resolves the server's name without blocking the loop, then sends
// the 48-byte client request up to three times, five seconds apart, each with
// a fresh random transmit value, and takes the first answer that passes every
// check of check_sntp_answer for any of them. A kiss-o'-death ends the
// request with the server's code; an ICMP "port unreachable" ends it at once
// with the system's description; no answer within the tries ends it with "no
// answer" text.
//
// Blocking mode (the default): RequestTime waits through the loop (other
// events run meanwhile) and returns the outcome; after an answer the
// request-finished report follows from the loop as well. Non-blocking mode:
// RequestTime returns at once and the report says how it ended. Requests are
// independent: one may be made while another is waiting.
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "alive/sntp_packet.h"
#include "net/udp_exchange.h"

namespace vask {

class EventLoop;

struct TimeAnswer {
    SntpClock::time_point time{};        // the server's time when its answer arrived: T4 + offset
    std::chrono::nanoseconds offset{0};  // to add to our clock
    std::chrono::nanoseconds delay{0};   // the network's round trip
    int stratum = 0;
    std::string server;         // the dotted address that answered
    std::uint64_t request = 0;  // which request of the client this answers (counted from 1)
};

// Where the client's reports go.
class TimeReports {
public:
    virtual ~TimeReports() = default;
    // Request finished: after every answered request, blocking or not.
    virtual void time_request_finished(const TimeAnswer& answer) = 0;
    // A non-blocking request failed (a blocking one returns its failure).
    virtual void time_request_failed(const std::string& message) = 0;
};

class SntpClient {
public:
    enum class Status { answered, under_way, failed };

    SntpClient(EventLoop& loop, TimeReports& reports);
    ~SntpClient();
    SntpClient(const SntpClient&) = delete;
    SntpClient& operator=(const SntpClient&) = delete;

    // The server: a host name or a dotted address.
    std::string server;
    bool blocking = true;
    int port = kSntpPort;
    UdpExchangeLimits limits{3, 5000, 10'000};
    // Our clock, as T1 and T4 read it; tests move it (the era of 2036).
    std::function<SntpClock::time_point()> clock = [] { return SntpClock::now(); };

    // Asks the server for the time (see the top of this file). answered:
    // answer() holds it; failed: error_text() says why; under_way: the
    // reports will tell.
    Status RequestTime();
    const TimeAnswer& answer() const { return answer_; }
    const std::string& error_text() const { return error_; }

private:
    struct Request;
    // The exchange's outcome as an answer or an error text.
    static bool conclude(const Request& request, const UdpExchangeResult& result, TimeAnswer& answer,
                         std::string& error);

    EventLoop& loop_;
    TimeReports& reports_;
    TimeAnswer answer_;
    std::string error_;
    std::uint64_t requests_ = 0;
    UdpExchange exchange_;                         // for blocking requests
    std::list<std::unique_ptr<Request>> pending_;  // non-blocking requests under way
    std::shared_ptr<bool> alive_;
};

}  // namespace vask
