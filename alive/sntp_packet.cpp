/*
 * Builds the client request and judges a server datagram byte by byte, converting between
 * system_clock times and 64-bit NTP timestamps. check_sntp_answer reads big-endian fields at fixed
 * offsets (originate 24, receive 32, transmit 40). It reads T2 and T3 in the era nearest T4, then
 * derives the offset and the delay from the four times.
 */
#include "alive/sntp_packet.h"

namespace vask {

namespace {

// Seconds from 1900-01-01 (the NTP epoch) to 1970-01-01 (the Unix epoch).
constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;

// Big-endian; the caller must supply at least at + 8 bytes, which the 48-byte check in
// check_sntp_answer ensures.
std::uint64_t read_u64(std::string_view bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Stores the most significant byte at `at`, matching read_u64.
void write_u64(std::string& bytes, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i)
        bytes[at + 7 - i] = char(static_cast<unsigned char>(value >> (8 * i)));
}

SntpAnswer ignored(const char* why) {
    SntpAnswer answer;
    answer.why = why;
    return answer;
}

}  // namespace

std::string make_sntp_request(std::uint64_t transmit) {
    std::string request(kSntpPacketSize, '\0');
    // These fields make the byte 0x23.
    request[0] = char((0 << 6) | (4 << 3) | 3);  // leap 0, version 4, mode 3
    // Offset 40 is the transmit timestamp field, which the server echoes at offset 24.
    write_u64(request, 40, transmit);
    return request;
}

std::uint64_t to_ntp_timestamp(SntpClock::time_point time) {
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    std::int64_t seconds = ns / 1'000'000'000;
    std::int64_t rest = ns % 1'000'000'000;
    // For -1.5 s, ns / 1e9 gives -1 with rest -5e8; the correction makes seconds -2 and rest 5e8.
    if (rest < 0) {  // floor, for times before 1970
        rest += 1'000'000'000;
        --seconds;
    }
    // Unsigned arithmetic wraps the seconds into their 32 bits: the era is dropped.
    const std::uint64_t ntp_seconds = std::uint64_t(seconds + kNtpToUnixSeconds);
    // rest is below 1e9 < 2^30, so the shift stays under 2^62; 0.5 s gives 0x80000000.
    const std::uint64_t fraction = (std::uint64_t(rest) << 32) / 1'000'000'000;
    // The shift drops bits above 32, so the seconds keep only their low 32 bits.
    return (ntp_seconds << 32) + fraction;
}

SntpClock::time_point from_ntp_timestamp(std::uint64_t timestamp, SntpClock::time_point near) {
    // The difference modulo 2^64, read as signed: within +-2^31 s (68 years).
    const std::int64_t difference = std::int64_t(timestamp - to_ntp_timestamp(near));
    // For a difference of -0.5 s, seconds becomes -1 and fraction 0x80000000, which together give
    // -0.5 s.
    const std::int64_t seconds = difference >> 32;  // floor
    const std::uint64_t fraction = std::uint64_t(difference) & 0xffffffffu;
    const auto delta =
        std::chrono::seconds(seconds) + std::chrono::nanoseconds((fraction * 1'000'000'000) >> 32);
    return near + std::chrono::duration_cast<SntpClock::duration>(delta);
}

SntpAnswer check_sntp_answer(std::string_view datagram, std::uint64_t transmit, SntpClock::time_point t1,
                             SntpClock::time_point t4) {
    // This check also guarantees that every read_u64 below, up to bytes 40 to 47, stays inside the
    // datagram.
    if (datagram.size() < kSntpPacketSize) return ignored("shorter than 48 bytes");
    const auto first = static_cast<unsigned char>(datagram[0]);
    // For example, 0x24 gives leap 0, version 4 and mode 4.
    const int leap = first >> 6, version = (first >> 3) & 7, mode = first & 7;
    const int stratum = static_cast<unsigned char>(datagram[1]);
    if (mode != 4) return ignored("not a server's answer (mode)");
    if (version < 1 || version > 4) return ignored("unknown version");
    // Only the server we asked can know our random transmit value; this also
    // keeps a forged kiss-o'-death out.
    if (read_u64(datagram, 24) != transmit) return ignored("originate timestamp is not our request's");

    SntpAnswer answer;
    answer.leap = leap;
    answer.version = version;
    answer.stratum = stratum;
    // The kiss test comes before the leap and stratum tests, so a kiss carrying leap 3 still ends
    // the request.
    if (stratum == 0) {
        answer.verdict = SntpAnswer::Verdict::kiss;
        // The reference ID field, bytes 12 to 15, carries the code; trailing NULs are trimmed.
        std::string code = std::string(datagram.substr(12, 4));
        while (!code.empty() && code.back() == '\0') code.pop_back();
        for (char& ch : code)
            if (ch < 0x20 || ch > 0x7e) ch = '?';
        answer.kiss_code = code;
        return answer;
    }
    if (leap == 3) return ignored("server not synchronised (leap indicator 3)");
    if (stratum > 15) return ignored("stratum above 15");
    const std::uint64_t receive = read_u64(datagram, 32), sent = read_u64(datagram, 40);
    if (sent == 0) return ignored("transmit timestamp is zero");

    answer.verdict = SntpAnswer::Verdict::valid;
    answer.t1 = t1;
    answer.t4 = t4;
    // Both server times are read in the era nearest T4, our receive time.
    answer.t2 = from_ntp_timestamp(receive, t4);
    answer.t3 = from_ntp_timestamp(sent, t4);
    using std::chrono::nanoseconds;
    const auto ns = [](SntpClock::duration d) { return std::chrono::duration_cast<nanoseconds>(d); };
    // With T1 0, T2 10.1, T3 10.2 and T4 0.5 seconds, the offset is (10.1 + 9.7) / 2 = 9.9 and the
    // delay is 0.5 - 0.1 = 0.4.
    answer.offset = (ns(answer.t2 - t1) + ns(answer.t3 - t4)) / 2;
    answer.delay = ns(t4 - t1) - ns(answer.t3 - answer.t2);
    return answer;
}

}  // namespace vask
