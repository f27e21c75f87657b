/*
 * Lays out the 60-byte PCP MAP request and checks each datagram against it in order: response bit,
 * version, size, opcode, result, then the MAP data's length, nonce, protocol and internal port. A
 * result of unsupported version counts even from a server of another version, so the caller can
 * fall back; every other mismatch leaves the verdict at ignore.
 */
#include "chat/pcp_packet.h"

#include <iterator>
#include <cstring>

#include "net/big_endian.h"

namespace vask {

namespace {

using net::be16;
using net::be32;
using net::byte_at;
using net::put16;
using net::put32;

constexpr std::size_t kHeader = 24;
constexpr std::size_t kMaxPacket = 1100;
// Where the MAP data's fields lie, in the request and the answer alike.
constexpr std::size_t kNonceAt = 24;
constexpr std::size_t kProtocolAt = 36;
constexpr std::size_t kInternalPortAt = 40;
constexpr std::size_t kExternalPortAt = 42;
constexpr std::size_t kExternalAddressAt = 44;

// An IPv4 address (network byte order) as ::ffff:a.b.c.d.
void put_mapped(std::string& d, std::size_t at, std::uint32_t address) {
    // The ten bytes before the marker are already zero in the caller's string; only the ffff
    // marker and the four address bytes are set here.
    d[at + 10] = d[at + 11] = char(0xFF);
    std::memcpy(&d[at + 12], &address, 4);
}

// The IPv4 address of ::ffff:a.b.c.d, network byte order; 0 for another.
std::uint32_t mapped_address(std::string_view d, std::size_t at) {
    for (std::size_t i = 0; i < 10; ++i)
        if (d[at + i] != 0) return 0;
    if (byte_at(d, at + 10) != 0xFF || byte_at(d, at + 11) != 0xFF) return 0;
    std::uint32_t address = 0;
    std::memcpy(&address, d.data() + at + 12, 4);
    return address;
}

PcpMapAnswer unsupported_version() {
    PcpMapAnswer answer;
    answer.verdict = PcpMapAnswer::Verdict::unsupported_version;
    answer.result = kPcpUnsuppVersion;
    answer.reason = pcp_result_name(kPcpUnsuppVersion);
    return answer;
}

}  // namespace

std::string make_pcp_map_request(const PcpMapRequest& request) {
    std::string d(kPcpMapLength, '\0');
    d[0] = char(kPcpVersion);
    d[1] = char(kPcpOpMap);  // R bit clear: a request
    put32(d, 4, request.lifetime);
    put_mapped(d, 8, request.client_address);
    // The 12-byte nonce fills bytes 24 through 35, up to the protocol byte at 36.
    std::memcpy(&d[kNonceAt], request.nonce.data(), request.nonce.size());
    d[kProtocolAt] = char(kProtocolTcp);
    put16(d, kInternalPortAt, request.internal_port);
    put16(d, kExternalPortAt, request.suggested_external_port);
    put_mapped(d, kExternalAddressAt, request.suggested_external_address);
    return d;
}

PcpMapAnswer read_pcp_map_answer(std::string_view d, const PcpMapRequest& request) {
    PcpMapAnswer answer;
    if (d.size() < 4 || !(byte_at(d, 1) & 0x80)) return answer;  // too short, or not a response
    const std::uint8_t version = byte_at(d, 0);
    if (version != kPcpVersion) {
        // A server of another version answers in its own: NAT-PMP (version
        // 0) with a 16-bit result, an early PCP (version 1) with PCP's header.
        const int result = version == 0 ? be16(d, 2) : byte_at(d, 3);
        // For example, a NAT-PMP server answering 00 80 00 01 reads as result 1 and gives
        // unsupported_version; any other result from another version is ignored.
        return result == kPcpUnsuppVersion ? unsupported_version() : answer;
    }
    // The header's size rules hold before the opcode is looked at: 24 to 1100 bytes, and a
    // multiple of 4.
    if (d.size() < kHeader || d.size() > kMaxPacket || d.size() % 4 != 0) return answer;
    if ((byte_at(d, 1) & 0x7F) != kPcpOpMap) return answer;
    const int result = byte_at(d, 3);
    // Unsupported version is checked before the MAP data's length, so a bare 24-byte header can
    // still end the wait.
    if (result == kPcpUnsuppVersion) return unsupported_version();
    if (d.size() < kPcpMapLength) return answer;  // the MAP data is cut off
    // The nonce ties the answer to this request; an answer with another nonce is ignored, not
    // refused.
    if (std::memcmp(d.data() + kNonceAt, request.nonce.data(), request.nonce.size()) != 0) return answer;
    if (byte_at(d, kProtocolAt) != kProtocolTcp || be16(d, kInternalPortAt) != request.internal_port)
        return answer;
    // Lifetime and epoch are read from the header for refusals as well.
    answer.result = result;
    answer.lifetime = be32(d, 4);
    answer.epoch = be32(d, 8);
    if (result != kPcpSuccess) {
        answer.verdict = PcpMapAnswer::Verdict::refused;
        answer.reason = pcp_result_name(result);
        return answer;
    }
    answer.verdict = PcpMapAnswer::Verdict::mapped;
    answer.external_port = be16(d, kExternalPortAt);
    answer.external_address = mapped_address(d, kExternalAddressAt);
    return answer;
}

std::string pcp_result_name(int result) {
    static const char* const kNames[] = {
        "SUCCESS",           "UNSUPP_VERSION",   "NOT_AUTHORIZED",          "MALFORMED_REQUEST",
        "UNSUPP_OPCODE",     "UNSUPP_OPTION",    "MALFORMED_OPTION",        "NETWORK_FAILURE",
        "NO_RESOURCES",      "UNSUPP_PROTOCOL",  "USER_EX_QUOTA",           "CANNOT_PROVIDE_EXTERNAL",
        "ADDRESS_MISMATCH",  "EXCESSIVE_REMOTE_PEERS",
    };
    // Names cover codes 0-13; any other code, 14 for example, reads "result 14".
    if (result >= 0 && result < int(std::size(kNames))) return kNames[result];
    return "result " + std::to_string(result);
}

}  // namespace vask
