// The port mapper against a scripted PCP / NAT-PMP router on loopback and a
// UPnP router of the test's own: the order of the protocols and its time
// bound, renewals, deletes, and a window that keeps ticking meanwhile.
#include "chat/port_mapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/poll_loop.h"
#include "fake_upnp.h"
#include "support/port_map_server.h"

namespace vask {
namespace {

using namespace std::chrono;
using test::FakeUpnp;
using test::PortMapServer;
using State = PortMapping::State;

// Records every report in order; tests count outcomes with seen.size() and read the latest with
// seen.back().
struct RecordedMappings : PortMapReports {
    std::vector<PortMapping> seen;
    void port_mapping_changed(const PortMapping& m) override { seen.push_back(m); }
};

// The largest gap between the ticks of a 10 ms timer while it runs.
class TickGap {
public:
    // last_ starts at construction, so the first gap counts from when the TickGap was made.
    explicit TickGap(EventLoop& loop) : loop_(loop), last_(steady_clock::now()) {
        timer_ = loop.start_timer(10, [this] {
            auto now = steady_clock::now();
            largest_ = std::max(largest_, now - last_);
            last_ = now;
        });
    }
    // The timer callback captures this, so the timer must stop before the object goes.
    ~TickGap() { loop_.stop_timer(timer_); }
    milliseconds largest() const { return duration_cast<milliseconds>(largest_); }

private:
    EventLoop& loop_;
    EventLoop::Id timer_;
    steady_clock::time_point last_;
    steady_clock::duration largest_{};
};

// Classifies each datagram the server received. A first byte of 2 means PCP, and a PCP lifetime of
// zero (bytes 4–7) means a delete. A NAT-PMP request starts with byte 0, so it never matches the
// PCP test: 2 bytes is an address request, and 12 or more is a map, which is a delete when
// lifetime bytes 8–11 are zero.
std::string kinds(const std::vector<std::string>& requests) {
    std::string out;
    for (const std::string& r : requests) {
        if (!out.empty()) out += " ";
        if (r.size() >= 2 && r[0] == 2) out += r.size() >= 8 && r.substr(4, 4) == std::string(4, '\0') ? "pcp-delete" : "pcp";
        else if (r.size() == 2) out += "natpmp-address";
        else if (r.size() >= 12) out += r.substr(8, 4) == std::string(4, '\0') ? "natpmp-delete" : "natpmp-map";
        else out += "?";
    }
    return out;
}

// mapper is declared last because it holds loop and reports by reference, so it is built after
// them and destroyed before them.
class PortMapperTest : public ::testing::Test {
protected:
    PollLoop loop;
    RecordedMappings reports;
    std::shared_ptr<FakeUpnp> upnp = std::make_shared<FakeUpnp>();
    PortMapper mapper{loop, reports};

    // The mapper gets the fixture's current upnp pointer. A test that replaces upnp must call this
    // afterwards, or the mapper keeps the old fake.
    void use_router(const std::string& address, std::vector<MapProtocol> order) {
        mapper.options.gateway = address;
        mapper.options.order = std::move(order);
        mapper.options.upnp = upnp;
    }
    // Runs the loop until the first outcome of Map.
    const PortMapping& map_and_wait(int port = 12480) {
        mapper.Map(port);
        loop.wait_until([&] { return !reports.seen.empty(); }, 15'000);
        return mapper.mapping();
    }
};

const std::vector<MapProtocol> kAll{MapProtocol::pcp, MapProtocol::natpmp, MapProtocol::upnp};

// The expected times and requests set the schedule. PCP is asked twice over about two seconds,
// then NAT-PMP twice until about four seconds, then UPnP. Without a UPnP router, no_answer comes
// before six seconds. An unsupported-version reply or a refusal ends a protocol's turn at once.
TEST_F(PortMapperTest, EachProtocolTakesItsTurnWithinSixSeconds) {
    struct Case {
        const char* what;
        std::string script;
        bool upnp_router;
        State state;
        MapProtocol protocol;
        int from_ms, to_ms;  // when the outcome comes
        const char* requests;
    };
    const Case cases[] = {
        {"PCP answers at once", R"({"pcp": [[{}]]})", true, State::held, MapProtocol::pcp, 0, 900, "pcp"},
        {"PCP silent: NAT-PMP after two seconds", R"({"natpmp_address": [[{}]], "natpmp_map": [[{}]]})", true,
         State::held, MapProtocol::natpmp, 1900, 2900, "pcp pcp natpmp-address natpmp-map"},
        {"PCP's unsupported version moves on at once",
         R"({"pcp": [[{"raw": "0081000100000005"}]], "natpmp_address": [[{}]], "natpmp_map": [[{}]]})", true,
         State::held, MapProtocol::natpmp, 0, 900, "pcp natpmp-address natpmp-map"},
        {"both silent: UPnP after four seconds", "{}", true, State::held, MapProtocol::upnp, 3900, 4900,
         "pcp pcp natpmp-address natpmp-address"},
        {"nothing answers: no answer, within six seconds", "{}", false, State::no_answer, MapProtocol::pcp, 3900,
         6100, "pcp pcp natpmp-address natpmp-address"},
        {"PCP refuses: the others are not asked", R"({"pcp": [[{"result": 2}]]})", true, State::refused,
         MapProtocol::pcp, 0, 900, "pcp"},
        {"NAT-PMP refuses", R"({"natpmp_address": [[{}]], "natpmp_map": [[{"result": 4}]]})", true,
         State::refused, MapProtocol::pcp, 1900, 2900, "pcp pcp natpmp-address natpmp-map"},
    };
    // Each case gets a fresh server, a fresh FakeUpnp and cleared reports; exactly one report is
    // required, so no intermediate states may be reported.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.seen.clear();
        auto server = PortMapServer::scripted(c.script);
        upnp = std::make_shared<FakeUpnp>();
        upnp->discover_ms = 200;
        if (c.upnp_router) upnp->gateway = FakeUpnp::router();
        use_router(server->address(), kAll);
        TickGap gap(loop);
        const PortMapping& m = map_and_wait();
        ASSERT_EQ(reports.seen.size(), 1u);
        EXPECT_EQ(m.state, c.state);
        if (c.state == State::held) {
            EXPECT_EQ(m.protocol, c.protocol);
        }
        EXPECT_GE(m.took, milliseconds(c.from_ms));
        EXPECT_LT(m.took, milliseconds(c.to_ms));
        EXPECT_EQ(kinds(server->requests()), c.requests);
        // The gap covers the whole attempt, showing that waiting on the router never stalls the
        // loop for long.
        EXPECT_LT(gap.largest(), milliseconds(250)) << "the loop kept ticking (a wide margin: the bench measures)";
        // Clears the mapping before the next case reuses the same mapper.
        mapper.UnmapAndWait();
    }
}

// The router grants port 40001 for 3600 s, and the mapping reports those values. The request
// itself still asks for 7200 s (0x1c20) and the chat port 12480 (0x30c0) inside and out.
TEST_F(PortMapperTest, TheMappingAskedForAndWhatTheRouterSaid) {
    auto server = PortMapServer::scripted(R"({"pcp": [[{"external_port": 40001, "lifetime": 3600}]]})");
    use_router(server->address(), {MapProtocol::pcp});
    const PortMapping& m = map_and_wait(12480);
    ASSERT_EQ(m.state, State::held);
    EXPECT_EQ(m.internal_port, 12480);
    EXPECT_EQ(m.external_port, 40001);
    EXPECT_EQ(m.external_address, "203.0.113.77");
    EXPECT_EQ(m.lifetime, 3600u);
    const std::string request = server->requests().at(0);
    EXPECT_EQ(request.substr(4, 4), std::string("\x00\x00\x1c\x20", 4)) << "two hours asked for";
    EXPECT_EQ(request.substr(40, 4), std::string("\x30\xc0\x30\xc0", 4)) << "the same port outside";
}

TEST_F(PortMapperTest, DeletesCarryWhatTheProtocolNeeds) {
    {
        SCOPED_TRACE("PCP: the same nonce, lifetime 0");
        auto server = PortMapServer::scripted(R"({"pcp": [[{}]]})");
        use_router(server->address(), {MapProtocol::pcp});
        ASSERT_EQ(map_and_wait().state, State::held);
        const auto started = steady_clock::now();
        mapper.UnmapAndWait();
        // Finishing well under the delete wait shows that the router's answer to the delete ends
        // UnmapAndWait early.
        EXPECT_LT(steady_clock::now() - started, milliseconds(900)) << "the router's answer ends the wait";
        auto requests = server->requests();
        ASSERT_EQ(kinds(requests), "pcp pcp-delete");
        // Bytes 24–35 are the nonce; the delete must reuse the one of the mapping it removes.
        EXPECT_EQ(requests[1].substr(24, 12), requests[0].substr(24, 12));
        EXPECT_EQ(mapper.mapping().state, State::off);
        EXPECT_EQ(reports.seen.back().state, State::off);
    }
    {
        SCOPED_TRACE("NAT-PMP: lifetime 0 and external port 0");
        reports.seen.clear();
        auto server = PortMapServer::scripted(R"({"natpmp_address": [[{}]], "natpmp_map": [[{}]]})");
        use_router(server->address(), {MapProtocol::natpmp});
        ASSERT_EQ(map_and_wait().state, State::held);
        mapper.UnmapAndWait();
        auto requests = server->requests();
        ASSERT_EQ(kinds(requests), "natpmp-address natpmp-map natpmp-delete");
        // Expected delete: version 0, opcode 2, internal port 12480, then a zero external port and
        // zero lifetime.
        EXPECT_EQ(requests[2], std::string("\x00\x02\x00\x00\x30\xc0\x00\x00\x00\x00\x00\x00", 12));
    }
    {
        SCOPED_TRACE("UPnP: DeletePortMapping; a router that allows only permanent mappings gets one");
        reports.seen.clear();
        upnp->gateway = FakeUpnp::router();
        // The first add is answered with kUpnpOnlyPermanentLeases. The expected calls show the add
        // retried with lease 0, so the mapping is reported as permanent.
        upnp->add_answers = {kUpnpOnlyPermanentLeases};
        use_router("none", {MapProtocol::upnp});
        const PortMapping& m = map_and_wait();
        ASSERT_EQ(m.state, State::held);
        EXPECT_TRUE(m.permanent);
        EXPECT_EQ(m.external_address, "203.0.113.1");
        mapper.UnmapAndWait();
        EXPECT_EQ(upnp->calls(), (std::vector<std::string>{"discover 2000", "add 10.77.0.2 12480 12480 7200",
                                                            "add 10.77.0.2 12480 12480 0", "delete 12480"}));
    }
}

TEST_F(PortMapperTest, RenewsAtHalfTheLifetimeGranted) {
    // The router grants 2 s: renewals come each second, PCP's with its nonce.
    auto server = PortMapServer::scripted(R"({"pcp": [[{"lifetime": 2}], [{"lifetime": 2}], [{"lifetime": 2}]]})");
    use_router(server->address(), {MapProtocol::pcp});
    mapper.options.shortest_renewal_ms = 100;
    ASSERT_EQ(map_and_wait().state, State::held);
    loop.wait_until([&] { return server->requests().size() >= 3; }, 5000);
    const auto requests = server->requests();
    ASSERT_GE(requests.size(), 3u);
    // The renewal repeats the first request byte for byte.
    EXPECT_EQ(requests[1], requests[0]) << "same nonce, same ports, same lifetime asked";
    EXPECT_EQ(mapper.mapping().state, State::held);
    // A renewal that grants the same mapping produces no new report.
    EXPECT_EQ(reports.seen.size(), 1u) << "an unchanged renewal shows nothing new";
    mapper.UnmapAndWait();
}

TEST_F(PortMapperTest, ARenewalThatFailsAsksAfreshFromTheFirstProtocol) {
    // NAT-PMP grants 2 s, then falls silent; PCP answers the fresh attempt.
    auto server = PortMapServer::scripted(
        R"({"pcp": [[], [], [{}]], "natpmp_address": [[{}]], "natpmp_map": [[{"lifetime": 2}]]})");
    use_router(server->address(), {MapProtocol::pcp, MapProtocol::natpmp});
    mapper.options.shortest_renewal_ms = 100;
    ASSERT_EQ(map_and_wait().protocol, MapProtocol::natpmp);
    loop.wait_until([&] { return reports.seen.size() == 2; }, 10'000);
    EXPECT_EQ(mapper.mapping().state, State::held);
    EXPECT_EQ(mapper.mapping().protocol, MapProtocol::pcp);
    const auto requests = server->requests();
    ASSERT_EQ(kinds(requests), "pcp pcp natpmp-address natpmp-map natpmp-map natpmp-map pcp");
    EXPECT_EQ(requests[6].substr(24, 12), requests[0].substr(24, 12))
        << "the router may still hold the mapping: asked afresh under the same nonce";
    mapper.UnmapAndWait();
}

TEST_F(PortMapperTest, NoRouterMeansNoAnswerAtOnce) {
    // A gateway of "none" leaves no router to ask, so no_answer comes within 200 ms instead of
    // after the protocol timeouts.
    use_router("none", {MapProtocol::pcp, MapProtocol::natpmp});
    const auto started = steady_clock::now();
    EXPECT_EQ(map_and_wait().state, State::no_answer);
    EXPECT_LT(steady_clock::now() - started, milliseconds(200));
}

// Discovery blocks for 8 s, longer than the six-second bound. no_answer must come between 5.9 and
// 6.5 s, and ticks must keep coming, so the blocking call cannot run on the loop's thread.
TEST_F(PortMapperTest, AHungUpnpCallCostsTheLoopNothing) {
    upnp->gateway = FakeUpnp::router();
    upnp->discover_ms = 8000;
    use_router("none", {MapProtocol::upnp});
    TickGap gap(loop);
    const PortMapping& m = map_and_wait();
    EXPECT_EQ(m.state, State::no_answer);
    EXPECT_GE(m.took, milliseconds(5900));
    EXPECT_LT(m.took, milliseconds(6500));
    EXPECT_LT(gap.largest(), milliseconds(250));
}

// total_ms of 1000 with an add that takes 1500 ms makes the report no_answer before the add ends.
// In the first part the late add completes, and since Map is still in force the mapping becomes
// held.
TEST_F(PortMapperTest, AMappingMadeTooLateIsKeptWhenWantedAndDeletedWhenNot) {
    upnp->gateway = FakeUpnp::router();
    upnp->add_ms = 1500;
    use_router("none", {MapProtocol::upnp});
    mapper.options.total_ms = 1000;
    {
        SCOPED_TRACE("still wanted: kept");
        EXPECT_EQ(map_and_wait().state, State::no_answer);
        loop.wait_until([&] { return mapper.mapping().state == State::held; }, 5000);
        EXPECT_EQ(mapper.mapping().state, State::held);
        EXPECT_EQ(mapper.mapping().protocol, MapProtocol::upnp);
        mapper.UnmapAndWait();
    }
    {
        SCOPED_TRACE("no longer wanted: deleted");
        reports.seen.clear();
        mapper.Map(12480);
        // rfind with position 0 matches only when the last call begins with "add", meaning the
        // slow add has started.
        loop.wait_until([&] { return !upnp->calls().empty() && upnp->calls().back().rfind("add", 0) == 0; }, 5000);
        // The longer delete wait lets UnmapAndWait outlast the 1.5 s add, so the delete is issued
        // and recorded before it returns.
        mapper.options.delete_wait_ms = 5000;
        mapper.UnmapAndWait();
        EXPECT_EQ(upnp->calls().back(), "delete 12480");
        EXPECT_EQ(mapper.mapping().state, State::off);
    }
}

TEST_F(PortMapperTest, UnmapWhileAskingDeletesWhatTheRouterMayHaveMade) {
    // The router answers only after the box was cleared.
    auto server = PortMapServer::scripted(R"({"pcp": [[{"delay": 0.5}]]})");
    use_router(server->address(), {MapProtocol::pcp});
    mapper.Map(12480);
    loop.wait_until([&] { return !server->requests().empty(); }, 2000);
    mapper.UnmapAndWait();
    auto requests = server->requests();
    ASSERT_EQ(kinds(requests), "pcp pcp-delete");
    EXPECT_EQ(requests[1].substr(24, 12), requests[0].substr(24, 12));
    ASSERT_FALSE(reports.seen.empty());
    EXPECT_EQ(reports.seen.back().state, State::off);
}

}  // namespace
}  // namespace vask
