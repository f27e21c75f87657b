// The SNTP client against real servers on loopback: chronyd, and a scripted
// server that breaks each rule of the answer check in turn.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "alive/sntp_client.h"
#include "desktop/poll_loop.h"
#include "support/fake_name_lookup.h"
#include "support/time_server.h"

namespace vask {
namespace {

using namespace std::chrono;
using test::TimeServer;

// Keeps every report in the order it arrived, for the tests to inspect after the loop has run.
struct RecordedReports : TimeReports {
    std::vector<TimeAnswer> finished;
    std::vector<std::string> failed;
    void time_request_finished(const TimeAnswer& answer) override { finished.push_back(answer); }
    void time_request_failed(const std::string& message) override { failed.push_back(message); }
};

double seconds_of(nanoseconds d) { return duration<double>(d).count(); }

class SntpClientTest : public ::testing::Test {
protected:
    PollLoop loop;
    RecordedReports reports;
    SntpClient client{loop, reports};

    // The first field is the number of tries: the silence test counts two requests.
    SntpClientTest() { client.limits = {2, 1000, 2000}; }

    // Sets the server and makes one RequestTime, returning its status.
    SntpClient::Status ask(const std::string& server) {
        client.server = server;
        return client.RequestTime();
    }
};

// Each row sends one bad answer first, dated 1000 s away, then (a little
// later) a good one: the bad one must be passed over, the late good one taken.
TEST_F(SntpClientTest, BadAnswersAreIgnoredAndALateGoodOneIsTaken) {
    struct Case {
        const char* what;
        const char* bad;  // the changes to a good answer, as the script has them
    };
    const Case cases[] = {
        {"wrong originate", R"({"originate": "wrong"})"},
        {"from another port", R"({"from_other_port": true})"},
        {"too short", R"({"length": 47})"},
        {"mode 3", R"({"mode": 3})"},
        {"leap indicator 3", R"({"leap": 3})"},
        {"stratum 16", R"({"stratum": 16})"},
        {"zero transmit", R"({"transmit": 0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = std::string(c.bad);
        // Appends the server time before the closing brace. For example, {"mode": 3} becomes
        // {"mode": 3, "time": now+1000}. An answer taken from it would show an offset near 1000 s
        // and fail the check below.
        bad.insert(bad.size() - 1, ", \"time\": " + std::to_string(time(nullptr) + 1000));
        // The outer list holds one entry per incoming request, and each entry lists the answers to
        // send. Here the first request gets the bad answer, then the good one 0.1 s later.
        auto server = TimeServer::scripted("[[" + bad + R"(, {"delay": 0.1}]])");
        ASSERT_EQ(ask(server->address()), SntpClient::Status::answered) << client.error_text();
        EXPECT_LT(std::abs(seconds_of(client.answer().offset)), 1.0);
        EXPECT_EQ(client.answer().server, server->address());
    }
}

TEST_F(SntpClientTest, AKissOfDeathFailsNamingItsCode) {
    // Stratum 0 with leap indicator 3 is the SNTP kiss-of-death form, and refid carries the
    // four-letter code.
    auto server = TimeServer::scripted(R"([[{"stratum": 0, "leap": 3, "refid": "RATE"}]])");
    ASSERT_EQ(ask(server->address()), SntpClient::Status::failed);
    EXPECT_EQ(client.error_text(), "The time server refused the request (kiss code RATE)");
}

TEST_F(SntpClientTest, SilenceFailsAfterTheLastTryWithNoAnswerText) {
    // An empty script never answers, so every try runs out its time.
    auto server = TimeServer::scripted("[]");
    const auto start = steady_clock::now();
    ASSERT_EQ(ask(server->address()), SntpClient::Status::failed);
    // Under 5 s shows the client gives up after its two tries rather than waiting on.
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    EXPECT_EQ(client.error_text(), "No answer from " + server->address() + " within 2 seconds");
    // Two tries, each its own random transmit value.
    std::vector<std::string> requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].size(), 48u);
    EXPECT_EQ(static_cast<unsigned char>(requests[0][0]), 0x23);
    // Bytes 40 to 47 of a 48-byte NTP request hold the transmit timestamp, so differing tails show
    // that each try drew a fresh value.
    EXPECT_NE(requests[0].substr(40), requests[1].substr(40));
    EXPECT_TRUE(reports.finished.empty());
}

TEST_F(SntpClientTest, AnAnswerToAnEarlierTryStillCounts) {
    // The first request is answered only once the second has arrived.
    auto server = TimeServer::scripted(R"([[], [{"to_request": 0}]])");
    ASSERT_EQ(ask(server->address()), SntpClient::Status::answered) << client.error_text();
    EXPECT_EQ(server->requests().size(), 2u);
    EXPECT_LT(std::abs(seconds_of(client.answer().offset)), 1.0);
}

TEST_F(SntpClientTest, AnAnswerAfter2036ComesOutRight) {
    // The NTP seconds counter wraps at 2^32. That is 4294967296 - 2208988800 = 2085978496 in Unix
    // seconds.
    const std::int64_t era_one = 2'085'978'496;  // 2036-02-07 06:28:16 UTC
    {
        // Our clock today, the server's in March 2036.
        const std::int64_t march_2036 = era_one + 30 * 86400;
        auto server = TimeServer::scripted("[[{\"time\": " + std::to_string(march_2036) + "}]]");
        ASSERT_EQ(ask(server->address()), SntpClient::Status::answered) << client.error_text();
        EXPECT_NEAR(double(system_clock::to_time_t(client.answer().time)), double(march_2036), 2.0);
    }
    {
        // Our clock six seconds before the wrap, the server's four after it.
        const auto ours = system_clock::time_point(seconds(era_one - 6));
        const auto started = steady_clock::now();
        // The client's clock starts 6 s before the wrap and advances with the steady clock. With
        // the server 4 s past the wrap, the offset comes out near 10 s.
        client.clock = [&] { return ours + (steady_clock::now() - started); };
        auto server = TimeServer::scripted("[[{\"time\": " + std::to_string(era_one + 4) + "}]]");
        ASSERT_EQ(ask(server->address()), SntpClient::Status::answered) << client.error_text();
        EXPECT_NEAR(seconds_of(client.answer().offset), 10.0, 0.5);
        // Comparing tens of seconds leaves room for the round trip and the rounding of the time.
        EXPECT_EQ(duration_cast<seconds>(client.answer().time.time_since_epoch()).count() / 10,
                  (era_one + 4) / 10);
    }
}

TEST_F(SntpClientTest, APortWithoutAServerFailsAtOnceWithTheSystemsWords) {
    const std::string nobody = test::fresh_time_server_address();
    // Three tries of 5 s each could take 15 s. A refused port ends the request at once.
    client.limits = {3, 5000, 5000};
    const auto start = steady_clock::now();
    ASSERT_EQ(ask(nobody), SntpClient::Status::failed);
    EXPECT_LT(steady_clock::now() - start, seconds(3));  // far from the 15 s of three tries
    EXPECT_EQ(client.error_text(), "Connection refused");
}

TEST_F(SntpClientTest, NamesAreLookedUpAndTheirFailuresReported) {
    auto server = TimeServer::scripted("[[{}]]");
    // The fake lookup maps only the listed name to the server. Any other name fails the lookup.
    test::FakeNameLookup resolver({{"time.vask.test", server->address()}});
    ASSERT_EQ(ask("time.vask.test"), SntpClient::Status::answered) << client.error_text();
    EXPECT_EQ(client.answer().server, server->address());
    ASSERT_EQ(ask("nowhere.vask.test"), SntpClient::Status::failed);
    EXPECT_EQ(client.error_text(), "nowhere.vask.test: Name or service not known");
    // An empty name fails with its own text rather than the lookup's.
    ASSERT_EQ(ask(""), SntpClient::Status::failed);
    EXPECT_EQ(client.error_text(), "No host name given");
}

TEST_F(SntpClientTest, EveryAnswerIsFollowedByTheRequestFinishedReport) {
    auto server = TimeServer::scripted("[[{}], [{}]]");
    ASSERT_EQ(ask(server->address()), SntpClient::Status::answered);
    // Even a blocking call that has answered leaves the report queued. It reaches reports only
    // when the loop runs.
    EXPECT_TRUE(reports.finished.empty()) << "the report comes from the loop, after the call";
    loop.do_events();
    ASSERT_EQ(reports.finished.size(), 1u);
    EXPECT_EQ(reports.finished[0].request, client.answer().request);

    // Non-blocking: the call returns at once and the report tells the rest.
    client.blocking = false;
    // Non-blocking, RequestTime returns under_way and the answer arrives through the loop.
    ASSERT_EQ(ask(server->address()), SntpClient::Status::under_way);
    ASSERT_TRUE(loop.wait_until([&] { return reports.finished.size() == 2; }, 5000));
    // The refused port's failure also comes through time_request_failed, with the same system
    // words as the blocking case.
    client.server = test::fresh_time_server_address();
    ASSERT_EQ(client.RequestTime(), SntpClient::Status::under_way);
    ASSERT_TRUE(loop.wait_until([&] { return !reports.failed.empty(); }, 5000));
    EXPECT_EQ(reports.failed[0], "Connection refused");
}

TEST_F(SntpClientTest, ChronydsAnswerAgreesWithThisClock) {
    if (TimeServer::chronyd_path().empty())
        GTEST_SKIP() << "chronyd not found: install chrony or run scripts/install-test-tools";
    auto server = TimeServer::chronyd();
    // Looser limits give chronyd room to answer.
    client.limits = {3, 1000, 1000};
    ASSERT_EQ(ask(server->address()), SntpClient::Status::answered) << client.error_text();
    // chronyd serves this very clock: the true offset is 0.
    EXPECT_LT(std::abs(seconds_of(client.answer().offset)), 0.05);
    EXPECT_LT(seconds_of(client.answer().delay), 0.5);
    EXPECT_EQ(client.answer().stratum, 8);
    EXPECT_LT(std::abs(seconds_of(client.answer().time - system_clock::now())), 1.0);
}

}  // namespace
}  // namespace vask
