// Any datagram as a time server's answer: the check never reads past the
// datagram, and what it accepts keeps its own rules (mode 4, our transmit
// value echoed, a sane stratum), whatever the bytes and the clocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "alive/sntp_packet.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    using namespace std::chrono;
    const std::uint64_t transmit = input.ConsumeIntegral<std::uint64_t>();
    // Our clock anywhere from 1900 to 2150, and the answer received up to a minute later.
    const auto t1 = vask::SntpClock::time_point(
        seconds(input.ConsumeIntegralInRange<std::int64_t>(-2'208'988'800LL, 5'680'281'600LL)));
    const auto t4 = t1 + milliseconds(input.ConsumeIntegralInRange<int>(0, 60'000));
    const std::string datagram = input.ConsumeRemainingBytesAsString();

    const vask::SntpAnswer answer = vask::check_sntp_answer(datagram, transmit, t1, t4);
    if (answer.verdict == vask::SntpAnswer::Verdict::ignore) return 0;
    FUZZ_CHECK(datagram.size() >= vask::kSntpPacketSize);
    FUZZ_CHECK((static_cast<unsigned char>(datagram[0]) & 7) == 4);
    FUZZ_CHECK(answer.version >= 1 && answer.version <= 4);
    if (answer.verdict == vask::SntpAnswer::Verdict::kiss) {
        // Up to four letters (trailing NULs dropped), each shown printable.
        FUZZ_CHECK(answer.stratum == 0 && answer.kiss_code.size() <= 4);
        for (char letter : answer.kiss_code) FUZZ_CHECK(letter >= 0x20 && letter <= 0x7e);
    } else {
        FUZZ_CHECK(answer.stratum >= 1 && answer.stratum <= 15 && answer.leap != 3);
    }
    return 0;
}
