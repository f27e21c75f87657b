// The bytes of PCP's MAP and NAT-PMP's requests, and the verdicts on what a
// router may send back.
#include <gtest/gtest.h>

#include <string>

#include "chat/natpmp_packet.h"
#include "chat/pcp_packet.h"
#include "net/resolve.h"

namespace vask {
namespace {

// Converts a dotted quad into the same integer form the answer readers return, so expected
// addresses compare directly; the result starts at 0.
std::uint32_t dotted(const char* text) {
    std::uint32_t address = 0;
    net::parse_dotted(text, address);
    return address;
}

// Writes two lowercase digits per byte, high nibble first; for example, byte 0x1c gives "1c". This
// lets byte expectations be written as readable text.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

PcpMapRequest pcp_request() {
    PcpMapRequest r;
    // Each nonce byte is 0xA0 plus its index, so the expected request shows the nonce as a0a1...ab
    // and any reordering of bytes fails.
    for (std::size_t i = 0; i < r.nonce.size(); ++i) r.nonce[i] = std::uint8_t(0xA0 + i);
    r.client_address = dotted("10.77.0.2");
    r.internal_port = 12480;
    r.suggested_external_port = 12480;
    r.lifetime = 7200;
    return r;
}

// A good answer to pcp_request(), the router's outside 203.0.113.1:12481.
std::string pcp_answer(int result = 0) {
    // Builds the answer by editing the request. Nonce, protocol, internal port and lifetime 7200
    // (bytes 4–7) therefore already match pcp_request(), as a good answer must.
    std::string d = make_pcp_map_request(pcp_request());
    // 0x81 is the MAP opcode with the response bit set; byte 2 is cleared and byte 3 carries the
    // result code.
    d[1] = char(0x81);
    d[2] = 0;
    d[3] = char(result);
    d[8] = 0, d[9] = 0, d[10] = 0, d[11] = 42;  // epoch
    // Clears the 12 bytes where the request carried the client address, the reserved area of an
    // answer's header.
    d.replace(12, 12, std::string(12, '\0'));
    // Raises the low byte of the port at bytes 42–43 from 0xC0 to 0xC1: 0x30C1 is 12481.
    d[43] = char(0xC1);  // external port 12481
    // Bytes 56–59 are the last four of the 16-byte external address, where an IPv4-mapped address
    // keeps its IPv4 part.
    d[56] = char(203), d[57] = 0, d[58] = 113, d[59] = 1;
    return d;
}

TEST(PcpPacket, MapRequestCarriesEveryField) {
    // The expected hex spans 60 bytes: a 24-byte header, then 36 bytes of MAP data (nonce 12,
    // protocol and reserved 4, two ports 4, external address 16).
    EXPECT_EQ(hex(make_pcp_map_request(pcp_request())),
              "02010000"                          // version 2, MAP, reserved
              "00001c20"                          // lifetime 7200
              "00000000000000000000ffff0a4d0002"  // client ::ffff:10.77.0.2
              "a0a1a2a3a4a5a6a7a8a9aaab"          // nonce
              "06000000"                          // TCP, reserved
              "30c030c0"                          // internal and suggested port 12480
              "00000000000000000000ffff00000000"  // any external address
    );
}

TEST(PcpPacket, AnswersAreJudgedByEveryRule) {
    struct Case {
        const char* what;
        std::string datagram;
        PcpMapAnswer::Verdict verdict;
    };
    // Changes one byte of the good answer. Offset 30 lies inside the nonce (bytes 24–35), 36 is
    // the protocol, and 41 is the low byte of the internal port.
    auto changed = [](std::size_t at, char byte) {
        std::string d = pcp_answer();
        d[at] = byte;
        return d;
    };
    using V = PcpMapAnswer::Verdict;
    // Length rules: 56 bytes is a multiple of 4 but short of the 60 a MAP answer needs, 61 is not
    // a multiple of 4, and 1104 bytes is rejected as too long. Only result 1 counts as
    // unsupported_version, in a 24-byte header or an 8-byte version-0 reply; the version-0 reply
    // with result 2 is ignored.
    const Case cases[] = {
        {"good", pcp_answer(), V::mapped},
        {"another nonce", changed(30, 0x11), V::ignore},
        {"a request, not an answer", changed(1, 0x01), V::ignore},
        {"another opcode", changed(1, char(0x82)), V::ignore},
        {"UDP, not TCP", changed(36, 17), V::ignore},
        {"another internal port", changed(41, 0x01), V::ignore},
        {"truncated MAP data", pcp_answer().substr(0, 56), V::ignore},
        {"not a multiple of 4", pcp_answer() + "x", V::ignore},
        {"header only", pcp_answer().substr(0, 24), V::ignore},
        {"three bytes", pcp_answer().substr(0, 3), V::ignore},
        {"too long", pcp_answer() + std::string(1044, '\0'), V::ignore},
        {"error result", pcp_answer(2), V::refused},
        {"UNSUPP_VERSION from a PCP server", pcp_answer(1).substr(0, 24), V::unsupported_version},
        {"UNSUPP_VERSION from NAT-PMP", std::string("\x00\x81\x00\x01\x00\x00\x00\x05", 8),
         V::unsupported_version},
        {"UNSUPP_VERSION from PCP version 1", std::string("\x01\x81\x00\x01", 4) + std::string(20, '\0'),
         V::unsupported_version},
        {"NAT-PMP with another result", std::string("\x00\x81\x00\x02\x00\x00\x00\x05", 8), V::ignore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_pcp_map_answer(c.datagram, pcp_request()).verdict, c.verdict);
    }
    // The lifetime 7200 is the request's own, kept by pcp_answer(); epoch 42 and port 12481 come
    // from its edits.
    const PcpMapAnswer good = read_pcp_map_answer(pcp_answer(), pcp_request());
    EXPECT_EQ(good.lifetime, 7200u);
    EXPECT_EQ(good.epoch, 42u);
    EXPECT_EQ(good.external_port, 12481);
    EXPECT_EQ(good.external_address, dotted("203.0.113.1"));
    // A known code gets its name, here result 8; an unknown code such as 99 falls back to "result"
    // and the number.
    EXPECT_EQ(read_pcp_map_answer(pcp_answer(8), pcp_request()).reason, "NO_RESOURCES");
    EXPECT_EQ(pcp_result_name(99), "result 99");
}

TEST(NatPmpPacket, RequestsAreTheRfcsBytes) {
    EXPECT_EQ(hex(make_natpmp_address_request()), "0000");
    // A map request is 12 bytes: version 0, opcode 2, two reserved bytes, then internal port,
    // suggested external port and lifetime. The second request shows the delete form, with
    // external port 0 and lifetime 0.
    EXPECT_EQ(hex(make_natpmp_map_request(12480, 12480, 7200)), "0002000030c030c000001c20");
    EXPECT_EQ(hex(make_natpmp_map_request(12480, 0, 0)), "0002000030c0000000000000");
}

TEST(NatPmpPacket, AnswersAreJudgedByEveryRule) {
    using V = NatPmpAnswer::Verdict;
    // Address answer: version 0, opcode 0x80, result 0, epoch 0x00000100 = 256, then external
    // address CB 00 71 01 = 203.0.113.1. The map answer has the same epoch, then internal port
    // 0x30C0 = 12480, external port 0x30C1 = 12481 and lifetime 0x1C20 = 7200.
    const std::string address_answer("\x00\x80\x00\x00\x00\x00\x01\x00\xCB\x00\x71\x01", 12);
    const std::string map_answer("\x00\x82\x00\x00\x00\x00\x01\x00\x30\xC0\x30\xC1\x00\x00\x1C\x20", 16);
    struct Case {
        const char* what;
        std::string datagram;
        bool map;
        V verdict;
    };
    auto with = [](std::string d, std::size_t at, char byte) {
        d[at] = byte;
        return d;
    };
    // An error reply needs only its 8-byte header: 8 bytes with result 3 is refused, with result 1
    // unsupported, but 6 bytes is ignored. For maps, results 2 and 4 are refusals and 5 is
    // unsupported.
    const Case cases[] = {
        {"address", address_answer, false, V::answered},
        {"address: the map opcode", with(address_answer, 1, char(0x82)), false, V::ignore},
        {"address: version 1", with(address_answer, 0, 1), false, V::ignore},
        {"address: truncated", address_answer.substr(0, 10), false, V::ignore},
        {"address: network failure", with(address_answer.substr(0, 8), 3, 3), false, V::refused},
        {"address: unsupported version", with(address_answer.substr(0, 8), 3, 1), false, V::unsupported},
        {"address: error cut short", with(address_answer.substr(0, 6), 3, 3), false, V::ignore},
        {"map", map_answer, true, V::answered},
        {"map: the address opcode", with(map_answer, 1, char(0x80)), true, V::ignore},
        {"map: the UDP opcode", with(map_answer, 1, char(0x81)), true, V::ignore},
        {"map: truncated", map_answer.substr(0, 15), true, V::ignore},
        {"map: another internal port", with(map_answer, 9, char(0xC2)), true, V::ignore},
        {"map: not authorized", with(map_answer, 3, 2), true, V::refused},
        {"map: out of resources", with(map_answer, 3, 4), true, V::refused},
        {"map: unsupported opcode", with(map_answer, 3, 5), true, V::unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the map reader takes the port, checked against the internal port echoed at bytes
        // 8–9.
        NatPmpAnswer a = c.map ? read_natpmp_map_answer(c.datagram, 12480) : read_natpmp_address_answer(c.datagram);
        EXPECT_EQ(a.verdict, c.verdict);
    }
    const NatPmpAnswer address = read_natpmp_address_answer(address_answer);
    EXPECT_EQ(address.external_address, dotted("203.0.113.1"));
    EXPECT_EQ(address.epoch, 256u);
    const NatPmpAnswer map = read_natpmp_map_answer(map_answer, 12480);
    EXPECT_EQ(map.external_port, 12481);
    EXPECT_EQ(map.lifetime, 7200u);
    EXPECT_EQ(read_natpmp_map_answer(with(map_answer, 3, 2), 12480).reason, "not authorized");
}

}  // namespace
}  // namespace vask
