// The UDP request/answer helper with a peer of the test on loopback, run by
// the same loop: answers only from the server asked, retries, the time limit,
// the ICMP error, and the caller's verdicts.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/poll_loop.h"
#include "net/udp_exchange.h"
#include "support/fake_name_lookup.h"
#include "support/ftp_server.h"
#include "tests/net/loopback_peer.h"

namespace vask {
namespace {

using namespace std::chrono;
using Status = UdpExchangeResult::Status;

// A UDP socket on a loopback address of its own, served from the loop: for
// each request it calls `respond` with the request's number (from 0) and
// sends what that returns; `also_from_elsewhere` is sent first from another
// port of the same address.
class UdpPeer {
public:
    // Each peer has a loopback address of its own, and both sockets take a port chosen by the
    // kernel. The test can then point at port 9 of the same address and know that nothing is bound
    // there.
    explicit UdpPeer(PollLoop& loop) : loop_(loop), address_(test::fresh_loopback_address()) {
        main_ = bound(0);
        other_ = bound(0);
        // The watch is for readability only: serve() runs once for each readiness and takes one
        // datagram.
        watch_ = loop.watch_fd(main_.get(), true, false, [this](FdReady) { serve(); });
    }
    // Unwatching here keeps the loop from calling serve() on a destroyed peer.
    ~UdpPeer() { loop_.unwatch(watch_); }
    const std::string& address() const { return address_; }
    int port() const { return test::port_of(main_.get()); }

    // The index passed is requests.size() - 1 at the time of the call, so the first request is 0
    // and each retry counts up.
    std::function<std::vector<std::string>(int index, const std::string& request)> respond;
    std::string also_from_elsewhere;
    std::vector<std::string> requests;

private:
    test::Fd bound(int port) {
        test::Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in at = test::loopback_address(port);
        inet_pton(AF_INET, address_.c_str(), &at.sin_addr);
        EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        return fd;
    }
    void serve() {
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // Each datagram is taken into a buffer of 2048 bytes; the tests' requests are far shorter.
        ssize_t n =
            ::recvfrom(main_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return;
        // The request is recorded before any reply, so `requests` counts every try the exchange
        // sent, answered or not.
        requests.emplace_back(buffer, std::size_t(n));
        // The datagram from the other port is sent before any answer, so the exchange sees it
        // first; it has to be dropped before the caller's check.
        if (!also_from_elsewhere.empty())
            ::sendto(other_.get(), also_from_elsewhere.data(), also_from_elsewhere.size(), 0,
                     reinterpret_cast<sockaddr*>(&from), length);
        if (!respond) return;
        for (const std::string& answer : respond(int(requests.size()) - 1, requests.back()))
            ::sendto(main_.get(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     length);
    }

    PollLoop& loop_;
    std::string address_;
    test::Fd main_, other_;
    EventLoop::Id watch_;
};

class UdpExchangeTest : public ::testing::Test {
protected:
    PollLoop loop;
    UdpPeer peer{loop};
    UdpExchange exchange{loop};
    std::vector<std::string> checked;
    std::vector<int> made;

    // The maker records each index it is asked for and numbers the request text by it. The check
    // accepts "good…", fails on "refuse…", and ignores anything else.
    UdpExchangeResult ask(const std::string& host, int port, UdpExchangeLimits limits = {3, 200, 0}) {
        return exchange.run(
            host, port, limits,
            [this](int index) {
                made.push_back(index);
                return "request " + std::to_string(index);
            },
            [this](std::string_view datagram, system_clock::time_point) {
                checked.emplace_back(datagram);
                if (datagram.starts_with("good")) return UdpVerdict::accepted();
                if (datagram.starts_with("refuse")) return UdpVerdict::failed("the server refused");
                return UdpVerdict::ignored();
            });
    }
};

TEST_F(UdpExchangeTest, TheCallersCheckChoosesTheAnswerAndOnlyTheServerAskedIsHeard) {
    peer.also_from_elsewhere = "good, but from another port";
    peer.respond = [](int, const std::string&) { return std::vector<std::string>{"noise", "good answer"}; };
    UdpExchangeResult result = ask(peer.address(), peer.port());
    ASSERT_EQ(result.status, Status::answered) << result.message;
    EXPECT_EQ(result.datagram, "good answer");
    EXPECT_EQ(result.server, peer.address());
    // "good, but from another port" starts with "good" yet never reached the check, so the filter
    // on the sender's port runs before the caller's check.
    EXPECT_EQ(checked, (std::vector<std::string>{"noise", "good answer"}));
    EXPECT_EQ(peer.requests, std::vector<std::string>{"request 0"});
    EXPECT_EQ(result.tries_sent, 1);
    // received_at is on the system clock and must lie within 2 s of now.
    EXPECT_LT(abs(duration_cast<milliseconds>(result.received_at - system_clock::now()).count()), 2000);
}

TEST_F(UdpExchangeTest, ARequestIsSentAgainUntilAnswered) {
    // Requests 0 and 1 get no reply and request 2 gets "good", so the exchange has to send three
    // tries.
    peer.respond = [](int index, const std::string&) {
        return index < 2 ? std::vector<std::string>{} : std::vector<std::string>{"good"};
    };
    UdpExchangeResult result = ask(peer.address(), peer.port());
    ASSERT_EQ(result.status, Status::answered) << result.message;
    EXPECT_EQ(made, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(peer.requests, (std::vector<std::string>{"request 0", "request 1", "request 2"}));
    EXPECT_EQ(result.tries_sent, 3);
}

TEST_F(UdpExchangeTest, SilenceFailsAfterTheLastTry) {
    int ticks = 0;
    // The timer ticks every 10 ms; ticks >= 10 shows that the loop ran handlers while run() was
    // waiting.
    loop.start_timer(10, [&] { ++ticks; });
    const auto start = steady_clock::now();
    // Two tries of 150 ms each make a wait of about 300 ms, so it must take at least 290 ms.
    UdpExchangeResult result = ask(peer.address(), peer.port(), {2, 150, 0});
    const auto waited = steady_clock::now() - start;
    EXPECT_EQ(result.status, Status::no_answer);
    EXPECT_EQ(result.error, ETIMEDOUT);
    EXPECT_EQ(result.message, "No answer from " + peer.address() + " within 1 second");
    EXPECT_EQ(made, (std::vector<int>{0, 1}));
    EXPECT_GE(waited, milliseconds(290));
    EXPECT_LT(waited, seconds(3));
    EXPECT_GE(ticks, 10) << "the loop ran meanwhile";
}

TEST_F(UdpExchangeTest, APortWithoutAServerFailsAtOnceWithTheSystemsDescription) {
    const auto start = steady_clock::now();
    // Nothing bound on the port makes the system report ECONNREFUSED, which ends the exchange
    // before even the first 2000 ms try runs out.
    UdpExchangeResult result =
        ask(peer.address(), 9 /* nothing bound on this address but the peer */, {3, 2000, 0});
    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.error, ECONNREFUSED);
    EXPECT_EQ(result.message, "Connection refused");
    EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
}

TEST_F(UdpExchangeTest, TheCheckCanEndTheExchangeWithItsReason) {
    // "refuse" comes before "good", so the failed verdict ends the exchange and the later "good"
    // is never used.
    peer.respond = [](int, const std::string&) { return std::vector<std::string>{"refuse", "good"}; };
    UdpExchangeResult result = ask(peer.address(), peer.port());
    EXPECT_EQ(result.status, Status::refused);
    EXPECT_EQ(result.message, "the server refused");
}

TEST_F(UdpExchangeTest, HostNamesAreLookedUpAndTheirFailuresReported) {
    // The fake lookup knows only "udp.vask.test", which it maps to the peer's address; any other
    // name fails to resolve.
    test::FakeNameLookup resolver(std::map<std::string, std::string>{{"udp.vask.test", peer.address()}});
    peer.respond = [](int, const std::string&) { return std::vector<std::string>{"good"}; };
    UdpExchangeResult found = ask("udp.vask.test", peer.port());
    ASSERT_EQ(found.status, Status::answered) << found.message;
    EXPECT_EQ(found.server, peer.address());
    UdpExchangeResult unknown = ask("nowhere.vask.test", peer.port());
    EXPECT_EQ(unknown.status, Status::failed);
    EXPECT_EQ(unknown.error, EHOSTUNREACH);
    EXPECT_EQ(unknown.message, "nowhere.vask.test: Name or service not known");
}

TEST_F(UdpExchangeTest, StartReportsFromTheLoopAndAnAbandonedExchangeNeverReports) {
    peer.respond = [](int, const std::string&) { return std::vector<std::string>{"good"}; };
    std::vector<Status> done;
    auto record = [&](const UdpExchangeResult& r) { done.push_back(r.status); };
    auto accept = [](std::string_view, system_clock::time_point) { return UdpVerdict::accepted(); };
    auto make = [](int) { return std::string("x"); };
    // Empty limits {} use the defaults, and `record` is the callback that receives the result.
    exchange.start(peer.address(), peer.port(), {}, make, accept, record);
    EXPECT_TRUE(done.empty()) << "never inside start";
    ASSERT_TRUE(loop.wait_until([&] { return !done.empty(); }, 5000));
    EXPECT_EQ(done[0], Status::answered);

    // Port 0 fails at once, but the result is still delivered from the loop: nothing arrives until
    // do_events().
    exchange.start(peer.address(), 0, {}, make, accept, record);  // refused at once, still from the loop
    EXPECT_EQ(done.size(), 1u);
    loop.do_events();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1], Status::failed);

    peer.respond = nullptr;
    // Cancelling right after start, and then waiting 150 ms, longer than the 50 ms try, shows that
    // no result is reported afterwards.
    exchange.start(peer.address(), peer.port(), {1, 50, 0}, make, accept, record);
    exchange.cancel();
    loop.wait_until([] { return false; }, 150);
    EXPECT_EQ(done.size(), 2u);

    // Destroyed by a handler while run() waits.
    auto owned = std::make_unique<UdpExchange>(loop);
    // The timer destroys the exchange while run() waits; `raw` keeps the pointer because `owned`
    // is null once reset.
    loop.start_timer(20, [&] { owned.reset(); });
    UdpExchange* raw = owned.get();
    const auto start = steady_clock::now();
    UdpExchangeResult gone = raw->run(peer.address(), peer.port(), {3, 2000, 0}, make, accept);
    EXPECT_EQ(gone.status, Status::cancelled);
    EXPECT_LT(steady_clock::now() - start, seconds(2));
}

}  // namespace
}  // namespace vask
