#pragma once
// The STUN client: asks a STUN server (RFC 8489, Binding request over UDP)
// at which address and port it sees us, which behind a home router is the
// router's public address.
//
// One random 96-bit transaction id per query, the same in every
// retransmission; sends at 0, 500 and 1500 ms; no answer by 3500 ms ends the
// query, the server's name lookup included (without blocking the loop). Only
// the server asked can answer (net/udp_exchange.h), and its answer is read by
// read_stun_answer (net/stun_message.h): a malformed one is passed over and
// the wait goes on; an error response or an unknown comprehension-required
// attribute ends the query with a reason for the user.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/stun_message.h"
#include "net/udp_exchange.h"

namespace vask::net {

struct StunServerName {
    std::string host;
    int port = kStunDefaultPort;
};

// "host" or "host:port" (port 1 to 65535 in decimal), blanks at either end
// ignored; nullopt for anything else (an empty host, a second colon, ...).
std::optional<StunServerName> parse_stun_server(std::string_view text);

struct StunResult {
    bool answered = false;
    std::string address;  // dotted, when answered
    int port = 0;
    std::string error;    // why not, in words for the user
    std::string server;   // the dotted address asked, once known
    int tries_sent = 0;
    std::chrono::steady_clock::duration elapsed{};  // from the start to the end of the query
};

class StunClient {
public:
    using Done = std::function<void(const StunResult&)>;

    // Sends at 0, 500, 1500 ms; all over at 3500 ms.
    static constexpr UdpExchangeLimits kLimits{3, 500, 0, 2, 3500};

    explicit StunClient(EventLoop& loop);
    ~StunClient();  // abandons a running query: its done never runs
    StunClient(const StunClient&) = delete;
    StunClient& operator=(const StunClient&) = delete;

    // Starts a query of server ("host" or "host:port"); a running one is
    // abandoned. done runs once, from the loop, never inside start.
    void start(const std::string& server, Done done);
    // The same, waiting for the result through the loop (other events run).
    StunResult query(const std::string& server);
    void cancel();
    bool running() const;

private:
    struct Query;
    EventLoop& loop_;
    UdpExchange exchange_;
    std::shared_ptr<Query> query_;
};

}  // namespace vask::net
