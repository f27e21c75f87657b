// The SNTP packet: the request's bytes, every rule of the answer check, the
// offset from the four timestamps, and NTP's era read nearest our clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "alive/sntp_packet.h"

namespace vask {
namespace {

using namespace std::chrono;
using Time = SntpClock::time_point;

// Value our request carries in its last eight bytes and a genuine answer must echo as its
// originate timestamp; the answer check compares against it.
constexpr std::uint64_t kTransmit = 0x0123456789abcdefull;

// Builds an SntpClock instant from whole seconds and extra nanoseconds after the Unix epoch;
// unix_time(0) maps to NTP seconds 2'208'988'800, the 70-year NTP epoch offset.
Time unix_time(std::int64_t seconds, std::int64_t ns = 0) {
    return Time(duration_cast<SntpClock::duration>(std::chrono::seconds(seconds) + nanoseconds(ns)));
}

// Writes value big-endian at offset at: byte i from the low end lands at at + 7 - i, so
// 0x0123456789abcdef becomes the bytes 01 23 45 67 89 ab cd ef.
void put_u64(std::string& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + 7 - i] = char((value >> (8 * i)) & 0xff);
}

// A server's answer: leap, version, mode, stratum, and the server's receive
// and transmit times.
struct Answer {
    int leap = 0, version = 4, mode = 4, stratum = 2;
    std::uint64_t originate = kTransmit;
    Time receive = unix_time(1'800'000'000);
    Time transmit = unix_time(1'800'000'000);
    bool zero_transmit = false;
    std::string refid = "LOCL";
    std::size_t length = 48;

    // Lays out a 48-byte packet: byte 0 packs leap in the top two bits, version in the next three
    // and mode in the low three, so the defaults give (4 << 3) | 4 = 0x24; the refid goes to bytes
    // 12 to 15, originate to 24, receive to 32 and transmit to 40.
    std::string bytes() const {
        std::string b(48, '\0');
        b[0] = char((leap << 6) | (version << 3) | mode);
        b[1] = char(stratum);
        for (std::size_t i = 0; i < 4 && i < refid.size(); ++i) b[12 + i] = refid[i];
        put_u64(b, 24, originate);
        put_u64(b, 32, to_ntp_timestamp(receive));
        put_u64(b, 40, zero_transmit ? 0 : to_ntp_timestamp(transmit));
        // Truncates or zero-pads to length, so 47 cuts the last transmit byte and 68 adds twenty
        // zero bytes after the packet.
        b.resize(length, '\0');
        return b;
    }
};

TEST(SntpPacket, RequestIsVersion4ClientModeWithOnlyOurRandomTransmitValue) {
    std::string request = make_sntp_request(kTransmit);
    ASSERT_EQ(request.size(), 48u);
    // (4 << 3) | 3 is 0x23.
    EXPECT_EQ(static_cast<unsigned char>(request[0]), 0x23);  // leap 0, version 4, mode 3
    // Every byte between the first and the transmit field is zero, so the request carries no clock
    // reading of ours.
    EXPECT_EQ(request.substr(1, 39), std::string(39, '\0'));
    EXPECT_EQ(request.substr(40), std::string("\x01\x23\x45\x67\x89\xab\xcd\xef"));
}

TEST(SntpPacket, AnswersBreakingARuleAreIgnoredAndStratumZeroIsAKiss) {
    const Time t = unix_time(1'800'000'000);
    struct Case {
        const char* what;
        Answer answer;
        SntpAnswer::Verdict verdict;
    };
    auto with = [](auto change) {
        Answer a;
        change(a);
        return a;
    };
    const Case cases[] = {
        {"a good answer", Answer{}, SntpAnswer::Verdict::valid},
        {"version 1 is still understood", with([](Answer& a) { a.version = 1; }), SntpAnswer::Verdict::valid},
        {"stratum 15", with([](Answer& a) { a.stratum = 15; }), SntpAnswer::Verdict::valid},
        {"leap second announced", with([](Answer& a) { a.leap = 1; }), SntpAnswer::Verdict::valid},
        {"longer than 48 bytes (extension fields)", with([](Answer& a) { a.length = 68; }),
         SntpAnswer::Verdict::valid},
        {"47 bytes", with([](Answer& a) { a.length = 47; }), SntpAnswer::Verdict::ignore},
        {"mode 3, a client's request", with([](Answer& a) { a.mode = 3; }), SntpAnswer::Verdict::ignore},
        {"mode 5, a broadcast", with([](Answer& a) { a.mode = 5; }), SntpAnswer::Verdict::ignore},
        {"version 0", with([](Answer& a) { a.version = 0; }), SntpAnswer::Verdict::ignore},
        {"version 5", with([](Answer& a) { a.version = 5; }), SntpAnswer::Verdict::ignore},
        {"wrong originate", with([](Answer& a) { a.originate = kTransmit ^ 1; }),
         SntpAnswer::Verdict::ignore},
        {"leap indicator 3", with([](Answer& a) { a.leap = 3; }), SntpAnswer::Verdict::ignore},
        {"stratum 16", with([](Answer& a) { a.stratum = 16; }), SntpAnswer::Verdict::ignore},
        {"zero transmit", with([](Answer& a) { a.zero_transmit = true; }), SntpAnswer::Verdict::ignore},
        {"stratum 0 RATE", with([](Answer& a) {
             a.stratum = 0;
             a.refid = "RATE";
         }),
         SntpAnswer::Verdict::kiss},
        // Kisses usually carry leap 3: the kiss still counts.
        {"stratum 0 with leap 3", with([](Answer& a) {
             a.stratum = 0;
             a.leap = 3;
             a.refid = "DENY";
         }),
         SntpAnswer::Verdict::kiss},
        // Only the server we asked knows our value: a forged kiss is ignored.
        {"a kiss with a wrong originate", with([](Answer& a) {
             a.stratum = 0;
             a.refid = "RATE";
             a.originate = 7;
         }),
         SntpAnswer::Verdict::ignore},
    };
    for (const Case& c : cases) {
        // The same instant serves as both send and receive time, because only the verdict is
        // checked here.
        SntpAnswer got = check_sntp_answer(c.answer.bytes(), kTransmit, t, t);
        EXPECT_EQ(got.verdict, c.verdict) << c.what << " (" << got.why << ")";
    }
    Answer kiss = with([](Answer& a) {
        a.stratum = 0;
        // A refid with a non-printing byte and a trailing NUL; the expected kiss code shows the
        // byte as '?' and the NUL dropped.
        a.refid = std::string("R\x01T\0", 4);
    });
    EXPECT_EQ(check_sntp_answer(kiss.bytes(), kTransmit, t, t).kiss_code, "R?T");
    // An empty buffer is shorter than 48 bytes and is ignored rather than read.
    EXPECT_EQ(check_sntp_answer(std::string_view(), kTransmit, t, t).verdict, SntpAnswer::Verdict::ignore);
}

TEST(SntpPacket, OffsetAndDelayComeFromTheFourTimestamps) {
    // Our clock is 2.5 s behind the server; 40 ms each way, 1 ms at the server.
    const Time t1 = unix_time(1'800'000'000, 100'000'000);
    Answer a;
    // Server receive t2 = t1 + 2540 ms, server transmit t3 = t1 + 2541 ms, our receive t4 = t1 +
    // 81 ms.
    a.receive = t1 + milliseconds(40) + milliseconds(2500);
    a.transmit = a.receive + milliseconds(1);
    const Time t4 = t1 + milliseconds(81);
    SntpAnswer got = check_sntp_answer(a.bytes(), kTransmit, t1, t4);
    ASSERT_EQ(got.verdict, SntpAnswer::Verdict::valid);
    // Offset ((t2 - t1) + (t3 - t4)) / 2 = (2540 + 2460) / 2 = 2500 ms.
    EXPECT_NEAR(duration<double>(got.offset).count(), 2.5, 1e-6);
    // Delay (t4 - t1) - (t3 - t2) = 81 - 1 = 80 ms.
    EXPECT_NEAR(duration<double>(got.delay).count(), 0.080, 1e-6);
    EXPECT_EQ(got.stratum, 2);
}

TEST(SntpPacket, TimestampsAreReadInTheEraNearestOurClock) {
    // 2'085'978'496 is 2^32 - 2'208'988'800, the Unix second at which the 32-bit NTP seconds count
    // reaches 2^32.
    const Time era_one = unix_time(2'085'978'496);  // 2036-02-07 06:28:16 UTC, NTP seconds wrap to 0
    struct Case {
        const char* what;
        Time ours;
        Time theirs;
    };
    const Case cases[] = {
        {"today", unix_time(1'800'000'000), unix_time(1'800'000'123, 456'789'000)},
        {"the server just past the wrap, we just before", era_one - seconds(3), era_one + seconds(4)},
        {"we just past the wrap, the server just before", era_one + seconds(2), era_one - seconds(5)},
        {"the server ten years after 2036, we in 2026", unix_time(1'797'000'000), unix_time(2'400'000'000)},
        {"the server in 1999, we in 2040", unix_time(2'200'000'000), unix_time(920'000'000)},
        {"exactly at the wrap", era_one, era_one},
    };
    // Every pair lies within half of a 2^32-second era of each other, so the era nearest our clock
    // is the server's era.
    for (const Case& c : cases) {
        Time back = from_ntp_timestamp(to_ntp_timestamp(c.theirs), c.ours);
        // The NTP fraction has a step of 2^-32 s, so the round trip may be off by rounding; one
        // nanosecond is allowed.
        EXPECT_LE(std::abs(duration_cast<nanoseconds>(back - c.theirs).count()), 1) << c.what;
    }
    EXPECT_EQ(to_ntp_timestamp(era_one), 0u);
    EXPECT_EQ(to_ntp_timestamp(unix_time(0)), 2'208'988'800ull << 32);

    // The answer of a server in 2036 to a client in 2036, across the wrap.
    Answer a;
    a.receive = a.transmit = era_one + seconds(1);
    // t1 = t4 = wrap - 2 s and t2 = t3 = wrap + 1 s, so the offset is (3 + 3) / 2 = 3 s, and the
    // delay is zero.
    SntpAnswer got = check_sntp_answer(a.bytes(), kTransmit, era_one - seconds(2), era_one - seconds(2));
    ASSERT_EQ(got.verdict, SntpAnswer::Verdict::valid);
    EXPECT_NEAR(duration<double>(got.offset).count(), 3.0, 1e-6);
    // Read near our clock, the wrapped zero-based seconds land just after the wrap, not about 136
    // years earlier.
    EXPECT_EQ(got.t3, era_one + seconds(1));
}

}  // namespace
}  // namespace vask
