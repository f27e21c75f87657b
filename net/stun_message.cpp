/*
 * Builds the 20-byte Binding request without attributes and parses reply datagrams into a
 * StunAnswer, with no I/O. read_stun_answer first validates the header against our transaction id.
 * It then walks the attributes in 4-byte-aligned steps, keeping the first IPv4 XOR-MAPPED-ADDRESS
 * and MAPPED-ADDRESS, the first valid ERROR-CODE of an error response and the first unknown
 * comprehension-required type. The verdict is chosen only after the walk, so a malformed attribute
 * anywhere makes the whole datagram ignored. stun_failure_text turns the failing verdicts into
 * text for the user.
 */
#include "net/stun_message.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "net/big_endian.h"

namespace vask::net {

namespace {

constexpr std::uint16_t kBindingRequest = 0x0001;
constexpr std::uint16_t kBindingSuccess = 0x0101;
constexpr std::uint16_t kBindingError = 0x0111;

constexpr std::uint16_t kMappedAddress = 0x0001;
constexpr std::uint16_t kErrorCode = 0x0009;
constexpr std::uint16_t kMessageIntegrity = 0x0008;
constexpr std::uint16_t kMessageIntegritySha256 = 0x001C;
constexpr std::uint16_t kXorMappedAddress = 0x0020;
constexpr std::uint16_t kFingerprint = 0x8028;

constexpr std::uint8_t kFamilyIpv4 = 0x01;
constexpr std::uint8_t kFamilyIpv6 = 0x02;

// The comprehension-required attributes we know (RFC 8489, and those RFC
// 3489 servers still send: RESPONSE-ADDRESS, CHANGE-REQUEST, SOURCE-ADDRESS,
// CHANGED-ADDRESS, PASSWORD, REFLECTED-FROM). Those we do not use are passed over.
bool known_required(std::uint16_t type) {
    switch (type) {
        case 0x0001:  // MAPPED-ADDRESS
        case 0x0002:  // RESPONSE-ADDRESS
        case 0x0003:  // CHANGE-REQUEST
        case 0x0004:  // SOURCE-ADDRESS
        case 0x0005:  // CHANGED-ADDRESS
        case 0x0006:  // USERNAME
        case 0x0007:  // PASSWORD
        case 0x0008:  // MESSAGE-INTEGRITY
        case 0x0009:  // ERROR-CODE
        case 0x000A:  // UNKNOWN-ATTRIBUTES
        case 0x000B:  // REFLECTED-FROM
        case 0x0014:  // REALM
        case 0x0015:  // NONCE
        case 0x001C:  // MESSAGE-INTEGRITY-SHA256
        case 0x001D:  // PASSWORD-ALGORITHM
        case 0x001E:  // USERHASH
        case 0x0020:  // XOR-MAPPED-ADDRESS
            return true;
        default:
            return false;
    }
}

struct Mapped {
    // Kept numeric in host order so the XOR with kStunMagicCookie works on values;
    // read_stun_answer converts it with htonl at the end.
    std::uint32_t address = 0;  // host byte order
    int port = 0;
};

enum class AddressReading { ipv4, other_family, malformed };

// A (XOR-)MAPPED-ADDRESS value: reserved byte, family, port, address.
AddressReading read_address(std::string_view value, bool xored, Mapped& mapped) {
    if (value.size() < 4) return AddressReading::malformed;
    const std::uint8_t family = std::uint8_t(value[1]);
    if (family == kFamilyIpv4) {
        if (value.size() != 8) return AddressReading::malformed;
        mapped.port = be16(value, 2);
        mapped.address = be32(value, 4);
        if (xored) {
            mapped.port ^= int(kStunMagicCookie >> 16);
            mapped.address ^= kStunMagicCookie;
        }
        return AddressReading::ipv4;
    }
    if (family == kFamilyIpv6 && value.size() != 20) return AddressReading::malformed;
    return AddressReading::other_family;
}

// The server's reason phrase as text the window can show: printable ASCII,
// anything else as "?", bounded.
std::string printable(std::string_view text) {
    // Truncates to kStunMaxReason bytes before mapping, then drops trailing spaces:
    // "Bad\x01Request  " becomes "Bad?Request".
    std::string out;
    for (char c : text.substr(0, kStunMaxReason)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

std::string make_stun_binding_request(const StunTransactionId& id) {
    // Zero-filled, so the length field in bytes 2–3 stays 0. The cookie goes most significant byte
    // first into bytes 4–7, and the id fills bytes 8–19.
    std::string request(kStunHeaderSize, '\0');
    request[0] = char(kBindingRequest >> 8);
    request[1] = char(kBindingRequest & 0xFF);
    // Bytes 2 and 3: no attributes, length 0.
    for (int i = 0; i < 4; ++i) request[4 + i] = char((kStunMagicCookie >> (24 - 8 * i)) & 0xFF);
    std::memcpy(request.data() + 8, id.data(), id.size());
    return request;
}

StunAnswer read_stun_answer(std::string_view datagram, const StunTransactionId& id) {
    const StunAnswer ignored;
    if (datagram.size() < kStunHeaderSize) return ignored;
    // A STUN message has the two top bits of its first byte clear.
    if (std::uint8_t(datagram[0]) & 0xC0) return ignored;  // not STUN
    if (be32(datagram, 4) != kStunMagicCookie) return ignored;
    if (std::memcmp(datagram.data() + 8, id.data(), id.size()) != 0) return ignored;
    const std::size_t length = be16(datagram, 2);
    // The length counts only the attributes and must fill the datagram exactly: a 32-byte datagram
    // needs a length of 12.
    if (length % 4 != 0 || kStunHeaderSize + length != datagram.size()) return ignored;
    const std::uint16_t type = be16(datagram, 0);
    if (type != kBindingSuccess && type != kBindingError) return ignored;

    std::optional<Mapped> xor_mapped, mapped;
    std::optional<StunAnswer> error;
    std::uint16_t unknown = 0;
    bool have_unknown = false;
    bool after_integrity = false;  // only FINGERPRINT counts after MESSAGE-INTEGRITY
    bool after_fingerprint = false;
    for (std::size_t at = kStunHeaderSize; at < datagram.size();) {
        // Fewer than 4 bytes left cannot hold an attribute header. This check also keeps the
        // subtraction on the next bounds check from wrapping.
        if (datagram.size() - at < 4) return ignored;
        const std::uint16_t attribute = be16(datagram, at);
        const std::size_t size = be16(datagram, at + 2);
        // Rounds the value size up to a multiple of 4, so size 5 gives 8. Both the bounds check
        // and the step to the next attribute use the padded size, while value keeps the real size.
        const std::size_t padded = (size + 3) & ~std::size_t(3);
        if (datagram.size() - at - 4 < padded) return ignored;  // past the end
        const std::string_view value = datagram.substr(at + 4, size);
        at += 4 + padded;

        // Attributes skipped here have still passed the bounds checks above, so a truncated one
        // after FINGERPRINT still makes the datagram ignored.
        if (after_fingerprint) continue;
        if (after_integrity && attribute != kFingerprint && attribute != kMessageIntegritySha256) continue;
        if (attribute == kMessageIntegrity || attribute == kMessageIntegritySha256) after_integrity = true;
        if (attribute == kFingerprint) after_fingerprint = true;

        // Only the first unknown type is reported, but the walk goes on, so a later malformed
        // address or ERROR-CODE still makes the datagram ignored.
        if (attribute < 0x8000 && !known_required(attribute)) {
            if (!have_unknown) unknown = attribute;
            have_unknown = true;
            continue;
        }
        if (attribute == kXorMappedAddress || attribute == kMappedAddress) {
            Mapped found;
            const AddressReading reading = read_address(value, attribute == kXorMappedAddress, found);
            if (reading == AddressReading::malformed) return ignored;
            std::optional<Mapped>& slot = attribute == kXorMappedAddress ? xor_mapped : mapped;
            // The first IPv4 value of each kind wins; later ones and other-family values are
            // passed over.
            if (reading == AddressReading::ipv4 && !slot) slot = found;
        } else if (attribute == kErrorCode && type == kBindingError && !error) {
            if (value.size() < 4) return ignored;
            // The class is the low 3 bits of byte 2 and the number is byte 3, so bytes 0x04, 0x14
            // give 4 * 100 + 20 = 420. A class outside 3–6 or a number above 99 makes the datagram
            // ignored.
            const int error_class = value[2] & 0x07;
            const int number = std::uint8_t(value[3]);
            if (error_class < 3 || error_class > 6 || number > 99) return ignored;
            StunAnswer answer;
            answer.verdict = StunAnswer::Verdict::error_response;
            answer.error_code = error_class * 100 + number;
            answer.reason = printable(value.substr(4));
            error = answer;
        }
    }

    // An error response is judged only by its ERROR-CODE, so unknown attributes in it do not
    // matter. Without a valid ERROR-CODE, it is ignored.
    if (type == kBindingError) return error ? *error : ignored;  // an error response names its error
    if (have_unknown) {
        StunAnswer answer;
        answer.verdict = StunAnswer::Verdict::unknown_attribute;
        answer.attribute = unknown;
        return answer;
    }
    StunAnswer answer;
    const std::optional<Mapped>& best = xor_mapped ? xor_mapped : mapped;
    // XOR-MAPPED-ADDRESS is preferred over MAPPED-ADDRESS, and an all-zero address counts as none.
    if (!best || best->address == 0) {
        answer.verdict = StunAnswer::Verdict::no_ipv4_address;
        return answer;
    }
    answer.verdict = StunAnswer::Verdict::address;
    // Back to network byte order, as StunAnswer::address is declared.
    answer.address = htonl(best->address);
    answer.port = best->port;
    return answer;
}

std::string stun_failure_text(const StunAnswer& answer) {
    switch (answer.verdict) {
        case StunAnswer::Verdict::error_response:
            // Code 420 with reason "Unknown Attribute" gives "STUN error 420 Unknown Attribute";
            // an empty reason leaves no trailing space.
            return "STUN error " + std::to_string(answer.error_code) +
                   (answer.reason.empty() ? "" : " " + answer.reason);
        case StunAnswer::Verdict::unknown_attribute: {
            char hex[8];
            // Four uppercase hex digits: 0x0030 becomes "0030". Eight bytes hold those digits and
            // the terminating NUL.
            std::snprintf(hex, sizeof hex, "%04X", unsigned(answer.attribute));
            return std::string("STUN answer with an unknown attribute 0x") + hex;
        }
        case StunAnswer::Verdict::no_ipv4_address:
            return "STUN answer without an IPv4 address";
        case StunAnswer::Verdict::address:
        case StunAnswer::Verdict::ignore:
            break;
    }
    return "";
}

}  // namespace vask::net
