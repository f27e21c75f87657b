// NAT-PMP's answers over whatever a router sends: an answer only for version
// 0 with the request's opcode + 128 and the whole length its kind needs, a
// mapping only for the internal port asked about.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "chat/natpmp_packet.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto internal_port = input.ConsumeIntegral<std::uint16_t>();
    const std::string datagram = input.ConsumeRemainingBytesAsString();

    using V = vask::NatPmpAnswer::Verdict;
    const vask::NatPmpAnswer address = vask::read_natpmp_address_answer(datagram);
    const vask::NatPmpAnswer map = vask::read_natpmp_map_answer(datagram, internal_port);
    if (address.verdict != V::ignore) {
        FUZZ_CHECK(datagram.size() >= 8 && datagram[0] == 0 && static_cast<std::uint8_t>(datagram[1]) == 128);
        FUZZ_CHECK(address.verdict != V::answered || (datagram.size() >= 12 && address.result == 0));
    }
    if (map.verdict != V::ignore) {
        FUZZ_CHECK(datagram.size() >= 8 && datagram[0] == 0 && static_cast<std::uint8_t>(datagram[1]) == 130);
        FUZZ_CHECK(map.verdict != V::answered || (datagram.size() >= 16 && map.internal_port == internal_port));
    }
    FUZZ_CHECK(address.verdict == V::ignore || map.verdict == V::ignore);  // one opcode each
    return 0;
}
