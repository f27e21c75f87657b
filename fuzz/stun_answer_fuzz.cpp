// A STUN server's answer, whatever its bytes: read without a fault; an answer
// taken is a well-formed Binding response to our id; an error's code and
// reason are in bounds and printable; any other transaction id is passed over.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "net/stun_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    // The id is the packet's own, so that the reading gets past the header.
    vask::net::StunTransactionId id{};
    if (size >= vask::net::kStunHeaderSize) std::memcpy(id.data(), data + 8, id.size());

    using Verdict = vask::net::StunAnswer::Verdict;
    const vask::net::StunAnswer answer = vask::net::read_stun_answer(datagram, id);
    const std::string text = vask::net::stun_failure_text(answer);
    if (answer.verdict != Verdict::ignore) {
        FUZZ_CHECK(size >= vask::net::kStunHeaderSize && size % 4 == 0);
        FUZZ_CHECK(size == vask::net::kStunHeaderSize + ((std::size_t(data[2]) << 8) | data[3]));
        FUZZ_CHECK(data[4] == 0x21 && data[5] == 0x12 && data[6] == 0xA4 && data[7] == 0x42);
        FUZZ_CHECK(data[0] == 0x01 && (data[1] == 0x01 || data[1] == 0x11));
    }
    switch (answer.verdict) {
        case Verdict::address:
            FUZZ_CHECK(data[1] == 0x01 && answer.address != 0);
            FUZZ_CHECK(answer.port >= 0 && answer.port <= 65535);
            FUZZ_CHECK(text.empty());
            break;
        case Verdict::error_response:
            FUZZ_CHECK(data[1] == 0x11);
            FUZZ_CHECK(answer.error_code >= 300 && answer.error_code <= 699);
            FUZZ_CHECK(answer.reason.size() <= vask::net::kStunMaxReason);
            for (char c : answer.reason) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
            FUZZ_CHECK(!text.empty());
            break;
        case Verdict::unknown_attribute:
            FUZZ_CHECK(answer.attribute < 0x8000 && !text.empty());
            break;
        case Verdict::no_ipv4_address:
            FUZZ_CHECK(!text.empty());
            break;
        case Verdict::ignore:
            FUZZ_CHECK(text.empty());
            break;
    }
    if (size >= vask::net::kStunHeaderSize) {
        vask::net::StunTransactionId other = id;
        other[size % other.size()] ^= 0x01;
        FUZZ_CHECK(vask::net::read_stun_answer(datagram, other).verdict == Verdict::ignore);
    }
    return 0;
}
