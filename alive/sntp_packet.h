#pragma once
// The SNTP packet (RFC 4330; client mode of RFC 5905): the request we send,
// the check of an answer and the clock offset it gives. Pure functions over
// bytes, so that a hostile answer can be fuzzed here without a network.
//
// Timestamps on the wire are 64-bit NTP values: seconds since 1900 in the
// high 32 bits, the fraction in the low. The seconds wrap every 2^32 s (136
// years; era 1 begins 2036-02-07 06:28:16 UTC), so a value is read in the
// era that puts it nearest a time we know: our own clock. Answers within 68
// years of our clock come out right on either side of a wrap.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vask {

using SntpClock = std::chrono::system_clock;

inline constexpr int kSntpPort = 123;
inline constexpr std::size_t kSntpPacketSize = 48;

// A 48-byte request: leap 0, version 4, mode 3 (client), every field zero
// but the transmit timestamp, which carries `transmit`: a random value, not
// our clock, so the request does not tell our time; the answer must echo it.
std::string make_sntp_request(std::uint64_t transmit);

// The NTP value of a time, and back in the era nearest `near`.
std::uint64_t to_ntp_timestamp(SntpClock::time_point time);
SntpClock::time_point from_ntp_timestamp(std::uint64_t timestamp, SntpClock::time_point near);

struct SntpAnswer {
    enum class Verdict {
        ignore,  // not an acceptable answer to our request: go on waiting
        kiss,    // a kiss-o'-death (stratum 0): the server refuses; kiss_code says why
        valid,   // a time: offset, delay and the rest are set
    };
    Verdict verdict = Verdict::ignore;
    std::string why;        // ignore: which rule the datagram broke
    std::string kiss_code;  // kiss: the four ASCII letters, others shown as "?"
    int leap = 0;
    int version = 0;
    int stratum = 0;
    // T1 our send time, T2 the server's receive time, T3 its transmit time,
    // T4 our receive time.
    SntpClock::time_point t1{}, t2{}, t3{}, t4{};
    // Our clock's error: ((T2 - T1) + (T3 - T4)) / 2; add it to our clock.
    std::chrono::nanoseconds offset{0};
    // The round trip without the server's time: (T4 - T1) - (T3 - T2).
    std::chrono::nanoseconds delay{0};
};

// Judges a datagram from the server against our request (`transmit`, sent
// at our time t1, the datagram received at t4). Accepted only when all hold:
// at least 48 bytes; mode 4 (server); version 1 to 4; originate timestamp
// equal to our transmit value; then stratum 0 is a kiss-o'-death; otherwise
// leap indicator not 3 (unsynchronised), stratum 1 to 15, and a transmit
// timestamp that is not zero. Any other datagram is to be ignored. t1 and
// t4 are readings of a clock (between the years 1750 and 2190, so that any
// answer read near them stays within what the time type holds).
SntpAnswer check_sntp_answer(std::string_view datagram, std::uint64_t transmit, SntpClock::time_point t1,
                             SntpClock::time_point t4);

}  // namespace vask
