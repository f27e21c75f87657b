// The STUN client against real servers on loopback: a scripted server that
// breaks each rule of the answer reading in turn, and coturn.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/poll_loop.h"
#include "net/stun_client.h"
#include "support/fake_name_lookup.h"
#include "support/stun_server.h"

namespace vask::net {
namespace {

using namespace std::chrono;
using test::StunServer;

constexpr const char* kReported = "198.51.100.7";  // what a good scripted answer reports
constexpr int kReportedPort = 40000;

// Each test gets a fresh loop and a client that runs its queries on that loop.
class StunClientTest : public ::testing::Test {
protected:
    PollLoop loop;
    StunClient client{loop};

    // Queries the scripted server by its address and the fixed StunServer::kPort.
    StunResult ask(const StunServer& server) {
        return client.query(server.address() + ":" + std::to_string(StunServer::kPort));
    }
};

TEST_F(StunClientTest, AnswersAreReadByTheRulesAndBadOnesPassedOver) {
    // A good answer, reporting kReported; a bad one reports another address,
    // so that taking it would show.
    const std::string good = R"({"address": "198.51.100.7", "port": 40000, "delay": 0.1)";
    const std::string bad = R"({"address": "198.51.100.66", "port": 666)";
    struct Case {
        const char* what;
        std::string answers;  // the script's answers to the first request
        const char* error;    // "" when kReported is the answer
    };
    // 32802 lies above 0x8000 (32768), so that unknown attribute is skipped. 48 is 0x0030, below
    // that line, so that answer fails with the attribute's code in the text.
    const Case cases[] = {
        {"a wrong transaction id, then the right answer", bad + R"(, "wrong_id": true}, )" + good + "}", ""},
        {"an answer from another port", bad + R"(, "from_other_port": true}, )" + good + "}", ""},
        {"a truncated attribute", bad + R"(, "truncate_attribute": true}, )" + good + "}", ""},
        {"a wrong cookie", bad + R"(, "cookie": 554869827}, )" + good + "}", ""},
        {"a length not a multiple of 4", bad + R"(, "odd_length": true}, )" + good + "}", ""},
        {"an unknown attribute from 0x8000 up is skipped",
         R"({"address": "198.51.100.7", "port": 40000, "attributes": [[32802, "56617368"]]})", ""},
        {"an unknown attribute below 0x8000 fails",
         R"({"address": "198.51.100.7", "port": 40000, "attributes": [[48, "00000000"]]})",
         "STUN answer with an unknown attribute 0x0030"},
        {"an error response", R"({"error": [420, "Unknown Attribute"]})", "STUN error 420 Unknown Attribute"},
        {"MAPPED-ADDRESS only", R"({"address": "198.51.100.7", "port": 40000, "xor": false, "mapped": true})",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outer list holds the answers to each request in turn; here only the first request
        // gets any.
        auto server = StunServer::scripted("[[" + c.answers + "]]");
        StunResult result = ask(*server);
        // A non-empty expected error means the query must fail with exactly that text.
        if (*c.error) {
            EXPECT_FALSE(result.answered) << result.address;
            EXPECT_EQ(result.error, c.error);
        } else {
            ASSERT_TRUE(result.answered) << result.error;
            EXPECT_EQ(result.address, kReported);
            EXPECT_EQ(result.port, kReportedPort);
        }
        // Passing over bad answers costs no resend: every case ends after one request.
        EXPECT_EQ(result.tries_sent, 1);
        EXPECT_EQ(result.server, server->address());
    }
}

TEST_F(StunClientTest, SilenceMeansThreeSendsOfOneRequestAndFailureAt3500Ms) {
    auto server = StunServer::scripted("[]");
    int ticks = 0;
    // A 10 ms timer counts loop turns. At least 100 of them during a wait of over 3.45 s shows
    // that the query ran the loop instead of blocking it.
    loop.start_timer(10, [&] { ++ticks; });
    const auto start = steady_clock::now();
    StunResult result = ask(*server);
    const auto waited = steady_clock::now() - start;
    EXPECT_FALSE(result.answered);
    // Failure comes about 3500 ms after the first send, although the message speaks of 4 seconds.
    EXPECT_EQ(result.error, "No answer from " + server->address() + " within 4 seconds");
    EXPECT_EQ(result.tries_sent, 3);
    EXPECT_GE(waited, milliseconds(3450));
    EXPECT_LT(waited, milliseconds(4500));
    EXPECT_GE(ticks, 100) << "the loop ran meanwhile";

    // The same request each time: a Binding request, the cookie, one random id.
    std::vector<StunServer::Request> requests = server->requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string& first = requests[0].bytes;
    // 20 bytes is only the STUN header, so the request carries no attributes.
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first.substr(0, 8), std::string("\x00\x01\x00\x00\x21\x12\xA4\x42", 8));
    EXPECT_EQ(requests[1].bytes, first);
    EXPECT_EQ(requests[2].bytes, first);
    // Sent at 0, 500 and 1500 ms (wide margins: the machine may be busy).
    EXPECT_NEAR(requests[1].at - requests[0].at, 0.5, 0.2);
    EXPECT_NEAR(requests[2].at - requests[0].at, 1.5, 0.3);

    // Another query has another transaction id.
    auto second = StunServer::scripted("[[{}]]");
    ASSERT_TRUE(ask(*second).answered);
    // The bytes from 8 on hold the transaction id, which each new query draws afresh.
    EXPECT_NE(second->requests().at(0).bytes.substr(8), first.substr(8));
}

TEST_F(StunClientTest, TheServerNameIsLookedUpWithoutBlockingAndTheWholeQueryIsBounded) {
    auto server = StunServer::scripted("[[{}]]");
    {
        test::FakeNameLookup names({{"stun.example.test", server->address()}});
        StunResult result = client.query("stun.example.test");  // no port: 3478
        ASSERT_TRUE(result.answered) << result.error;
        EXPECT_EQ(result.address, "127.0.0.1");
        EXPECT_EQ(result.server, server->address());
    }
    // In stall mode the lookup never answers, so only the client's own limit ends the query, and
    // within 4.5 s.
    test::FakeNameLookup stalled({}, test::FakeNameLookup::Mode::stall);
    const auto start = steady_clock::now();
    StunResult result = client.query("stun.example.test:3478");
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.error, "stun.example.test: no answer from the name resolver within 4 seconds");
    EXPECT_LT(steady_clock::now() - start, milliseconds(4500));
}

TEST_F(StunClientTest, AClosedPortOrAServerTextThatIsNoServerFailsAtOnce) {
    auto server = StunServer::scripted("[]");
    const auto start = steady_clock::now();
    // Nothing answers on port 9 of the server's address. The refusal ends the query at once, long
    // before the later sends would fall.
    StunResult result = client.query(server->address() + ":9");
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.error, "Connection refused");
    EXPECT_LT(steady_clock::now() - start, milliseconds(1500));

    // Each text is refused as malformed: empty, an empty or out-of-range port, a port with
    // letters, no host, or two colons.
    for (const char* text : {"", "host:", "host:0", "host:65536", "host:34x", ":3478", "a:1:2"}) {
        SCOPED_TRACE(text);
        result = client.query(text);
        EXPECT_FALSE(result.answered);
        EXPECT_EQ(result.error, std::string("The STUN server \"") + text + "\" is not host or host:port");
    }
}

TEST_F(StunClientTest, CoturnSeesTheLoopbackAddress) {
    // Skipped where coturn is not installed. The real server must report the loopback address the
    // query came from, with a port above 0.
    if (!StunServer::coturn_available()) GTEST_SKIP() << "coturn is not installed";
    auto server = StunServer::coturn();
    StunResult result = ask(*server);
    ASSERT_TRUE(result.answered) << result.error << "\n" << server->output();
    EXPECT_EQ(result.address, "127.0.0.1");
    EXPECT_GT(result.port, 0);
    // The round trip, for the record (bench/public_address_bench measures it).
    RecordProperty("round_trip_us", int(duration_cast<microseconds>(result.elapsed).count()));
    std::printf("coturn query: %.3f ms\n", duration<double, std::milli>(result.elapsed).count());
}

}  // namespace
}  // namespace vask::net
