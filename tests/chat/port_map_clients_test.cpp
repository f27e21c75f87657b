// The PCP and NAT-PMP clients against a scripted router on loopback: each
// breaks one rule of the answer check, and a good answer follows where the
// client must wait on for it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "chat/natpmp_client.h"
#include "chat/pcp_client.h"
#include "desktop/poll_loop.h"
#include "net/resolve.h"
#include "support/port_map_server.h"

namespace vask {
namespace {

using namespace std::chrono;
using test::PortMapServer;

// The timing tests below hold the clients to this: silence ends between 1900 and 3000 ms, and
// exactly two requests reach the server.
constexpr UdpExchangeLimits kLimits{2, 1000, 0};  // sends at 0 and 1 s, gives up at 2 s

// Builds the scripted router's script, e.g. wrap("pcp", "{\"result\": 2}") gives {"pcp":
// [["result": 2 wrapped in braces]]}, so the answers sit in an inner list under the request kind.
std::string wrap(const std::string& kind, const std::string& answers) {
    return "{\"" + kind + "\": [[" + answers + "]]}";
}

// One PollLoop per test; each client is built on it, and only running the loop lets the client
// send, receive and call back.
class PortMapClientTest : public ::testing::Test {
protected:
    PollLoop loop;

    // Runs the loop until the callback has filled got, or for at most 10 s, and returns a copy; an
    // empty result means the client never reported, which the callers' ASSERT_TRUE stops on.
    template <class Outcome>
    std::optional<Outcome> wait_for(std::optional<Outcome>& got) {
        loop.wait_until([&] { return got.has_value(); }, 10'000);
        return got;
    }
};

// Nonce bytes run 1, 8, 15, … (i * 7 + 1), so an answer with a "wrong" nonce cannot match; the
// client address is the server's own, and the 7200 lifetime is what mapped answers are expected to
// carry back.
PcpMapRequest pcp_request(const std::string& server) {
    PcpMapRequest r;
    for (std::size_t i = 0; i < r.nonce.size(); ++i) r.nonce[i] = std::uint8_t(i * 7 + 1);
    net::parse_dotted(server, r.client_address);
    r.internal_port = 12480;
    r.suggested_external_port = 12480;
    r.lifetime = 7200;
    return r;
}

// Each case starts a fresh server and client, so one case's answers and requests cannot leak into
// the next.
TEST_F(PortMapClientTest, PcpTakesOnlyAnAnswerToItsOwnRequest) {
    using V = PcpMapAnswer::Verdict;
    struct Case {
        const char* what;
        std::string answers;  // the script's answers to the first request
        V verdict;
        int external_port;
    };
    // In the first three cases a bad answer comes first and the good one 0.1 s later; the client
    // must drop the bad one and keep waiting, while the last three answers end the exchange
    // themselves.
    const Case cases[] = {
        {"a wrong nonce, then the answer", R"({"nonce": "wrong"}, {"delay": 0.1})", V::mapped, 12480},
        {"a truncated packet, then the answer", R"({"length": 48}, {"delay": 0.1})", V::mapped, 12480},
        {"from another port, then the answer", R"({"from_other_port": true}, {"delay": 0.1})", V::mapped, 12480},
        {"another external port", R"({"external_port": 40001})", V::mapped, 40001},
        {"an error result", R"({"result": 2})", V::refused, 0},
        {"unsupported version (NAT-PMP)", R"({"raw": "0081000100000005"})", V::unsupported_version, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = PortMapServer::scripted(wrap("pcp", c.answers));
        PcpClient client(loop);
        std::optional<PcpOutcome> got;
        const auto started = steady_clock::now();
        client.request(server->address(), PortMapServer::kPort, pcp_request(server->address()), kLimits,
                       [&](const PcpOutcome& o) { got = o; });
        ASSERT_TRUE(wait_for(got));
        ASSERT_TRUE(got->answered) << got->error;
        EXPECT_EQ(got->answer.verdict, c.verdict);
        if (c.verdict == V::mapped) {
            EXPECT_EQ(got->answer.external_port, c.external_port);
            EXPECT_EQ(net::format_dotted(got->answer.external_address), "203.0.113.77");
            EXPECT_EQ(got->answer.lifetime, 7200u);
        }
        if (c.verdict == V::refused) {
            EXPECT_EQ(got->answer.reason, "NOT_AUTHORIZED");
        }
        // Under 900 ms, below the 1 s retransmission, so the verdict came from the first send; the
        // request count of one confirms it.
        EXPECT_LT(steady_clock::now() - started, milliseconds(900)) << "an answer to the first send";
        EXPECT_EQ(server->requests().size(), 1u);
    }
}

// The empty script answers nothing, so the outcome comes only from the give-up: at least 1900 ms
// shows the client waited out its limit rather than stopping after the second send.
TEST_F(PortMapClientTest, PcpSendsAtZeroAndOneSecondAndGivesUpAtTwo) {
    auto server = PortMapServer::scripted("{}");
    PcpClient client(loop);
    std::optional<PcpOutcome> got;
    const auto started = steady_clock::now();
    client.request(server->address(), PortMapServer::kPort, pcp_request(server->address()), kLimits,
                   [&](const PcpOutcome& o) { got = o; });
    ASSERT_TRUE(wait_for(got));
    const auto took = steady_clock::now() - started;
    EXPECT_FALSE(got->answered);
    EXPECT_GE(took, milliseconds(1900));
    EXPECT_LT(took, milliseconds(3000));
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requests[1]) << "a retransmission carries the same nonce";
}

// No server is started here; ending within 500 ms, well under the 2 s limit, shows the client does
// not wait out the retry schedule when nothing is there.
TEST_F(PortMapClientTest, NoRouterThereEndsAtOnce) {
    PcpClient client(loop);
    std::optional<PcpOutcome> got;
    const std::string nobody = test::fresh_port_map_address();
    const auto started = steady_clock::now();
    client.request(nobody, PortMapServer::kPort, pcp_request(nobody), kLimits, [&](const PcpOutcome& o) { got = o; });
    ASSERT_TRUE(wait_for(got));
    EXPECT_FALSE(got->answered);
    EXPECT_LT(steady_clock::now() - started, milliseconds(500));
}

// c.kind picks the request: natpmp_map asks for a mapping, natpmp_address for the outside address;
// each scripted router answers only that kind.
TEST_F(PortMapClientTest, NatPmpTakesOnlyTheAnswerOfItsOwnOpcode) {
    using V = NatPmpAnswer::Verdict;
    struct Case {
        const char* what;
        const char* kind;
        std::string answers;
        V verdict;
        int external_port;  // map: the port granted
    };
    const Case cases[] = {
        {"address: the map's opcode, then the answer", "natpmp_address", R"({"opcode": 130}, {"delay": 0.1})",
         V::answered, 0},
        {"address: truncated, then the answer", "natpmp_address", R"({"length": 10}, {"delay": 0.1})",
         V::answered, 0},
        {"address: an error result", "natpmp_address", R"({"result": 3, "length": 8})", V::refused, 0},
        {"map: the UDP opcode, then the answer", "natpmp_map", R"({"opcode": 129}, {"delay": 0.1})",
         V::answered, 12480},
        {"map: truncated, then the answer", "natpmp_map", R"({"length": 12}, {"delay": 0.1})", V::answered,
         12480},
        {"map: another external port", "natpmp_map", R"({"external_port": 40002})", V::answered, 40002},
        {"map: an error result", "natpmp_map", R"({"result": 2})", V::refused, 0},
        {"map: unsupported version", "natpmp_map", R"({"result": 1, "length": 8})", V::unsupported, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = PortMapServer::scripted(wrap(c.kind, c.answers));
        NatPmpClient client(loop);
        std::optional<NatPmpOutcome> got;
        auto done = [&](const NatPmpOutcome& o) { got = o; };
        const auto started = steady_clock::now();
        if (std::string(c.kind) == "natpmp_map")
            client.request_mapping(server->address(), PortMapServer::kPort, 12480, 12480, 7200, kLimits, done);
        else
            client.request_address(server->address(), PortMapServer::kPort, kLimits, done);
        ASSERT_TRUE(wait_for(got));
        ASSERT_TRUE(got->answered) << got->error;
        EXPECT_EQ(got->answer.verdict, c.verdict);
        // An external_port of 0 marks the address cases, which check the outside address; map
        // cases check the granted port and the 7200 lifetime instead.
        if (c.verdict == V::answered && c.external_port) {
            EXPECT_EQ(got->answer.external_port, c.external_port);
            EXPECT_EQ(got->answer.lifetime, 7200u);
        } else if (c.verdict == V::answered) {
            EXPECT_EQ(net::format_dotted(got->answer.external_address), "203.0.113.77");
        }
        // Like the PCP cases, the verdict must come from the first send, before the 1 s
        // retransmission.
        EXPECT_LT(steady_clock::now() - started, milliseconds(900));
    }
}

// The same schedule as PCP: two sends, then an unanswered outcome after about two seconds; here
// only the request count is checked, not whether the two requests match.
TEST_F(PortMapClientTest, NatPmpSilenceEndsAtTwoSecondsAfterTwoSends) {
    auto server = PortMapServer::scripted("{}");
    NatPmpClient client(loop);
    std::optional<NatPmpOutcome> got;
    const auto started = steady_clock::now();
    client.request_mapping(server->address(), PortMapServer::kPort, 12480, 12480, 7200, kLimits,
                           [&](const NatPmpOutcome& o) { got = o; });
    ASSERT_TRUE(wait_for(got));
    const auto took = steady_clock::now() - started;
    EXPECT_FALSE(got->answered);
    EXPECT_GE(took, milliseconds(1900));
    EXPECT_LT(took, milliseconds(3000));
    EXPECT_EQ(server->requests().size(), 2u);
}

}  // namespace
}  // namespace vask
