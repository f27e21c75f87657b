#pragma once
// PCP's MAP exchange with the router (RFC 6887) over UDP, under the loop:
// one request, sent again each try_ms until an answer for it comes or the
// tries are spent. A datagram that is not an answer to this request (another
// nonce, truncated, malformed) is passed over and the wait goes on; an ICMP
// "port unreachable" ends it at once.
#include <functional>
#include <string>

#include "chat/pcp_packet.h"
#include "net/udp_exchange.h"

namespace vask {

struct PcpOutcome {
    bool answered = false;  // `answer` holds the router's word: mapped, refused or unsupported_version
    PcpMapAnswer answer;
    std::string error;  // not answered: why (no answer, port unreachable, ...)
};

class PcpClient {
public:
    using Done = std::function<void(const PcpOutcome&)>;

    explicit PcpClient(EventLoop& loop) : exchange_(loop) {}

    // Sends the request to server:port (a dotted address). done runs once,
    // from the loop; it may start another exchange.
    void request(const std::string& server, int port, const PcpMapRequest& request,
                 const UdpExchangeLimits& limits, Done done);
    void cancel() { exchange_.cancel(); }
    bool running() const { return exchange_.running(); }

private:
    UdpExchange exchange_;
};

}  // namespace vask
