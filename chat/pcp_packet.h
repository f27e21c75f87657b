#pragma once
// The bytes of PCP's MAP request and answer (RFC 6887), for a TCP port
// forwarded from the router's outside to this machine. Pure functions over
// bytes: no socket, no clock.
//
// Addresses are IPv4 in network byte order; on the wire PCP carries them as
// IPv4-mapped IPv6 addresses (::ffff:a.b.c.d).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vask {

inline constexpr int kPcpPort = 5351;  // PCP and NAT-PMP servers listen here
inline constexpr std::uint8_t kPcpVersion = 2;
inline constexpr std::uint8_t kPcpOpMap = 1;
inline constexpr std::uint8_t kProtocolTcp = 6;
inline constexpr std::size_t kPcpMapLength = 60;  // header 24, MAP data 36

// The PCP result codes this client names.
enum PcpResult : int {
    kPcpSuccess = 0,
    kPcpUnsuppVersion = 1,
    kPcpUnsuppOpcode = 4,
};

struct PcpMapRequest {
    std::array<std::uint8_t, 12> nonce{};  // the same for a mapping's renewals and its delete
    std::uint32_t client_address = 0;      // this machine's address toward the router
    std::uint16_t internal_port = 0;
    std::uint16_t suggested_external_port = 0;
    std::uint32_t suggested_external_address = 0;  // 0: any
    std::uint32_t lifetime = 0;                    // seconds; 0 deletes the mapping
};

std::string make_pcp_map_request(const PcpMapRequest& request);

struct PcpMapAnswer {
    enum class Verdict {
        ignore,               // not an answer to this request: malformed, truncated, another nonce
        unsupported_version,  // the server speaks another version: try the next protocol
        refused,              // an error result: `result`, `reason`
        mapped,               // success: the fields below
    };
    Verdict verdict = Verdict::ignore;
    int result = 0;
    std::string reason;  // refused: the result's name
    std::uint32_t lifetime = 0;
    std::uint32_t epoch = 0;
    std::uint16_t external_port = 0;
    std::uint32_t external_address = 0;  // 0 when the server gave no IPv4 address
};

// The verdict on one datagram from the server, for the request it may
// answer. A datagram that does not carry the request's opcode, nonce,
// protocol and internal port is ignored, so is one shorter than its kind
// needs, longer than 1100 bytes or not a multiple of 4.
PcpMapAnswer read_pcp_map_answer(std::string_view datagram, const PcpMapRequest& request);

// The name of a PCP result code ("NOT_AUTHORIZED", ...), or its number.
std::string pcp_result_name(int result);

}  // namespace vask
