#pragma once
// NAT-PMP's two exchanges with the router (RFC 6886) over UDP, under the
// loop: the outside address, and a TCP mapping. Each request is sent again
// each try_ms until its answer comes or the tries are spent; a datagram of
// another version or opcode, or a truncated one, is passed over and the wait
// goes on; an ICMP "port unreachable" ends it at once.
#include <cstdint>
#include <functional>
#include <string>

#include "chat/natpmp_packet.h"
#include "net/udp_exchange.h"

namespace vask {

struct NatPmpOutcome {
    bool answered = false;  // `answer` holds the router's word: answered, refused or unsupported
    NatPmpAnswer answer;
    std::string error;  // not answered: why
};

class NatPmpClient {
public:
    using Done = std::function<void(const NatPmpOutcome&)>;

    explicit NatPmpClient(EventLoop& loop) : exchange_(loop) {}

    // One exchange at a time; done runs once, from the loop.
    void request_address(const std::string& server, int port, const UdpExchangeLimits& limits, Done done);
    // lifetime 0 with external_port 0 deletes the mapping of internal_port.
    void request_mapping(const std::string& server, int port, std::uint16_t internal_port,
                         std::uint16_t external_port, std::uint32_t lifetime, const UdpExchangeLimits& limits,
                         Done done);
    void cancel() { exchange_.cancel(); }
    bool running() const { return exchange_.running(); }

private:
    using Reader = std::function<NatPmpAnswer(std::string_view)>;
    void exchange(const std::string& server, int port, std::string datagram, Reader read,
                  const UdpExchangeLimits& limits, Done done);

    UdpExchange exchange_;
};

}  // namespace vask
