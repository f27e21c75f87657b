// PCP's MAP answer over whatever a router sends: a verdict other than
// "ignore" only for a datagram that can be one, a mapping only for an answer
// of version 2 that carries the request's nonce, protocol and port.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "chat/pcp_packet.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    vask::PcpMapRequest request;
    input.ConsumeData(request.nonce.data(), request.nonce.size());
    request.internal_port = input.ConsumeIntegral<std::uint16_t>();
    request.suggested_external_port = input.ConsumeIntegral<std::uint16_t>();
    request.lifetime = input.ConsumeIntegral<std::uint32_t>();
    const std::string datagram = input.ConsumeRemainingBytesAsString();

    using V = vask::PcpMapAnswer::Verdict;
    const vask::PcpMapAnswer answer = vask::read_pcp_map_answer(datagram, request);
    if (answer.verdict != V::ignore) FUZZ_CHECK(datagram.size() >= 4);
    if (answer.verdict == V::mapped || answer.verdict == V::refused) {
        FUZZ_CHECK(datagram.size() >= vask::kPcpMapLength && datagram.size() % 4 == 0);
        FUZZ_CHECK(datagram[0] == 2 && static_cast<std::uint8_t>(datagram[1]) == 0x81);
        FUZZ_CHECK(std::memcmp(datagram.data() + 24, request.nonce.data(), 12) == 0);
        FUZZ_CHECK((answer.verdict == V::mapped) == (answer.result == 0));
        FUZZ_CHECK(!answer.reason.empty() || answer.verdict == V::mapped);
    }
    // The request it makes reads back as its own answer once flagged as one.
    std::string echo = vask::make_pcp_map_request(request);
    echo[1] = char(0x81);
    FUZZ_CHECK(vask::read_pcp_map_answer(echo, request).verdict == V::mapped);
    return 0;
}
