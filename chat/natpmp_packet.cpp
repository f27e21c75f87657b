/*
 * Builds the two NAT-PMP requests and reads answers into a NatPmpAnswer whose verdict tells the
 * client whether to keep waiting. Both readers go through read_common, which checks version,
 * opcode and size and sorts the result code. Each reader then fills the fields of its own kind
 * only when the verdict is answered.
 */
#include "chat/natpmp_packet.h"

#include <cstring>
#include <iterator>

#include "net/big_endian.h"

namespace vask {

namespace {

using net::be16;
using net::be32;
using net::byte_at;
using net::put16;

constexpr std::size_t kErrorLength = 8;  // version, opcode, result, epoch
// Success answers: the address answer is 12 bytes with the address at 8; the mapping answer is 16
// bytes with ports at 8 and 10 and the lifetime at 12.
constexpr std::size_t kAddressLength = 12;
constexpr std::size_t kMapLength = 16;

// What every answer shares: version 0, the request's opcode + 128, the
// result, the epoch. An error result ends here; success needs `length`.
NatPmpAnswer read_common(std::string_view d, std::uint8_t opcode, std::size_t length) {
    NatPmpAnswer answer;
    // An answer shorter than eight bytes, of a version other than 0, or with an opcode other than
    // the request's plus 128 stays ignore; for example, a mapping answer must carry 130.
    if (d.size() < kErrorLength || byte_at(d, 0) != 0 || byte_at(d, 1) != 128 + opcode) return answer;
    answer.result = be16(d, 2);
    answer.epoch = be32(d, 4);
    if (answer.result == kNatPmpUnsuppVersion || answer.result == kNatPmpUnsuppOpcode) {
        answer.verdict = NatPmpAnswer::Verdict::unsupported;
        answer.reason = natpmp_result_name(answer.result);
    } else if (answer.result != kNatPmpSuccess) {
        answer.verdict = NatPmpAnswer::Verdict::refused;
        answer.reason = natpmp_result_name(answer.result);
    } else if (d.size() >= length) {
        answer.verdict = NatPmpAnswer::Verdict::answered;
    }
    return answer;
}

}  // namespace

std::string make_natpmp_address_request() { return std::string(2, '\0'); }

std::string make_natpmp_map_request(std::uint16_t internal_port, std::uint16_t suggested_external_port,
                                    std::uint32_t lifetime) {
    std::string d(12, '\0');
    d[1] = char(kNatPmpOpMapTcp);
    put16(d, 4, internal_port);
    put16(d, 6, suggested_external_port);
    // Bytes 2-3 stay zero, and the lifetime is written big-endian at 8; for example, 3600 gives 00
    // 00 0E 10.
    for (int i = 0; i < 4; ++i) d[8 + std::size_t(i)] = char(lifetime >> (24 - 8 * i));
    return d;
}

NatPmpAnswer read_natpmp_address_answer(std::string_view d) {
    NatPmpAnswer answer = read_common(d, kNatPmpOpAddress, kAddressLength);
    // The four bytes are copied as they lie, so the address stays in network byte order.
    if (answer.verdict == NatPmpAnswer::Verdict::answered) std::memcpy(&answer.external_address, d.data() + 8, 4);
    return answer;
}

NatPmpAnswer read_natpmp_map_answer(std::string_view d, std::uint16_t internal_port) {
    NatPmpAnswer answer = read_common(d, kNatPmpOpMapTcp, kMapLength);
    if (answer.verdict != NatPmpAnswer::Verdict::answered) return answer;
    // Returning {} also drops result and epoch, so this answer reads as ignore.
    if (be16(d, 8) != internal_port) return {};  // a mapping of another port
    answer.internal_port = be16(d, 8);
    answer.external_port = be16(d, 10);
    answer.lifetime = be32(d, 12);
    return answer;
}

std::string natpmp_result_name(int result) {
    static const char* const kNames[] = {
        "success",         "unsupported version", "not authorized", "network failure",
        "out of resources", "unsupported opcode",
    };
    // Codes 0-5 have names; any other code, 7 for example, reads "result 7".
    if (result >= 0 && result < int(std::size(kNames))) return kNames[result];
    return "result " + std::to_string(result);
}

}  // namespace vask
