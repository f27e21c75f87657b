// Name lookups that never freeze the loop: answered at once where no
// resolver is needed, through a worker otherwise, bounded by the caller's
// limit when the resolver stalls. Most tests put a resolver of their own in
// place of the system's; the last runs the real one in a mount namespace of
// its own, with a resolv.conf that names a DNS server of the test.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "desktop/poll_loop.h"
#include "net/name_lookup.h"
#include "net/resolve.h"
#include "net/socket.h"
#include "support/child_process.h"
#include "support/fake_name_lookup.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "tests/net/loopback_peer.h"

namespace vask {
namespace {

using namespace std::chrono;
using net::LookupResult;
using test::FakeNameLookup;

// Formats the numeric address of a result for comparison with dotted text.
std::string dotted(const LookupResult& result) { return net::format_dotted(result.address); }

// A timer that counts its ticks: the loop kept running while something waited.
struct Ticker {
    PollLoop& loop;
    int ticks = 0;
    EventLoop::Id id;
    // Members start in declaration order, so ticks exists before the 10 ms timer begins, and the
    // destructor stops the timer. A 300 ms wait can tick about 30 times; the tests ask only for 5.
    explicit Ticker(PollLoop& l) : loop(l), id(l.start_timer(10, [this] { ++ticks; })) {}
    ~Ticker() { loop.stop_timer(id); }
};

TEST(NameLookup, DottedAddressesAndHostsFileNamesNeedNoResolver) {
    // The fake resolver stalls on any name, so lookups() staying 0 shows that the dotted address,
    // the hosts-file entry and the empty name were all settled without it.
    FakeNameLookup resolver({}, FakeNameLookup::Mode::stall);
    test::TempDir dir;
    std::ofstream(dir / "hosts") << "127.0.0.7 peer.vask.test\n";
    PollLoop loop;
    LookupResult dotted_address = net::resolve_host(loop, "127.0.0.9", "", 100);
    EXPECT_EQ(dotted_address.error, 0);
    EXPECT_EQ(dotted(dotted_address), "127.0.0.9");
    // The hosts-file name matches despite the upper case in its first label.
    LookupResult from_file = net::resolve_host(loop, "PEER.vask.test", (dir / "hosts").string(), 100);
    EXPECT_EQ(from_file.error, 0);
    EXPECT_EQ(dotted(from_file), "127.0.0.7");
    LookupResult empty = net::resolve_host(loop, "", "", 100);
    EXPECT_EQ(empty.error, EINVAL);
    EXPECT_EQ(empty.message, "No host name given");
    EXPECT_EQ(resolver.lookups(), 0);
}

TEST(NameLookup, TheResolversAnswerArrivesThroughTheLoop) {
    FakeNameLookup resolver(std::map<std::string, std::string>{{"time.vask.test", "127.0.0.33"}});
    PollLoop loop;
    net::NameLookup lookup(loop);
    std::vector<LookupResult> done;
    lookup.start("time.vask.test", "", 2000, [&](const LookupResult& r) { done.push_back(r); });
    // start returns before reporting; the answer comes only once the loop runs.
    EXPECT_TRUE(done.empty()) << "never inside start";
    ASSERT_TRUE(loop.wait_until([&] { return !done.empty(); }, 5000));
    EXPECT_EQ(done[0].error, 0);
    EXPECT_EQ(dotted(done[0]), "127.0.0.33");
    EXPECT_FALSE(lookup.running());

    LookupResult unknown = net::resolve_host(loop, "nowhere.vask.test", "", 2000);
    // An unknown name fails with EHOSTUNREACH, and the message is the name followed by the
    // resolver's text.
    EXPECT_EQ(unknown.error, EHOSTUNREACH);
    EXPECT_EQ(unknown.message, "nowhere.vask.test: Name or service not known");

    Socket socket(loop);
    // set_remote_host goes through the same lookup, so the socket ends up with the fake's address.
    ASSERT_TRUE(socket.set_remote_host("time.vask.test"));
    EXPECT_EQ(socket.remote_address(), "127.0.0.33");
}

TEST(NameLookup, AStalledResolverFailsAtTheCallersLimitWhileTimersTick) {
    FakeNameLookup resolver({}, FakeNameLookup::Mode::stall);
    PollLoop loop;
    Ticker ticker(loop);
    auto start = steady_clock::now();
    // The limit is 300 ms. ETIMEDOUT within 3 s and at least 5 ticks show the wait ended at the
    // limit while the loop went on.
    LookupResult stalled = net::resolve_host(loop, "stalled.vask.test", "", 300);
    EXPECT_EQ(stalled.error, ETIMEDOUT);
    EXPECT_LT(steady_clock::now() - start, seconds(3));
    EXPECT_GE(ticker.ticks, 5);

    // A socket waits as long as its time limit, then keeps its previous host.
    Socket socket(loop);
    ASSERT_TRUE(socket.set_remote_host("127.0.0.5"));
    socket.set_time_limit(300);
    const int ticks_before = ticker.ticks;
    start = steady_clock::now();
    // The socket's 300 ms time limit bounds this lookup; on failure, remote_address is left at
    // 127.0.0.5.
    EXPECT_FALSE(socket.set_remote_host("stalled.vask.test"));
    EXPECT_EQ(socket.last_error(), ETIMEDOUT);
    EXPECT_EQ(socket.remote_address(), "127.0.0.5");
    EXPECT_LT(steady_clock::now() - start, seconds(3));
    EXPECT_GE(ticker.ticks - ticks_before, 5);
    // The second lookup of the stalled name joined the first: one worker.
    EXPECT_EQ(resolver.lookups(), 1);
}

TEST(NameLookup, AnAbandonedLookupNeverReports) {
    FakeNameLookup resolver({}, FakeNameLookup::Mode::stall);
    PollLoop loop;
    int reports = 0;
    {
        net::NameLookup destroyed(loop);
        // The lookup is destroyed at the end of the block while its worker is still stalled.
        destroyed.start("gone.vask.test", "", 100, [&](const LookupResult&) { ++reports; });
    }
    net::NameLookup cancelled(loop);
    cancelled.start("gone.vask.test", "", 100, [&](const LookupResult&) { ++reports; });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.running());
    // The predicate is always false, so this only runs the loop for 300 ms, past both lookups' 100
    // ms limits, giving any report time to arrive.
    loop.wait_until([] { return false; }, 300);
    EXPECT_EQ(reports, 0);

    // A handler that destroys the socket while it resolves.
    auto socket = std::make_unique<Socket>(loop);
    socket->set_time_limit(5000);
    // The timer destroys the socket 20 ms into the lookup. raw keeps a pointer for the call
    // because socket becomes null once reset, and the call must return false well before its 5000
    // ms limit.
    loop.start_timer(20, [&] { socket.reset(); });
    Socket* raw = socket.get();
    const auto start = steady_clock::now();
    EXPECT_FALSE(raw->set_remote_host("gone.vask.test"));
    EXPECT_EQ(socket, nullptr);
    EXPECT_LT(steady_clock::now() - start, seconds(3)) << "the wait ends with its socket";
}

// --- The system's resolver, in a mount namespace of its own ---

const char* kScenario = "VASK_RESOLVER_SCENARIO";

bool scenario_is(const char* name) {
    // An unset variable gives false; the variable is set only in the child started by
    // run_with_resolv_conf.
    const char* scenario = std::getenv(kScenario);
    return scenario && std::string(scenario) == name;
}

// Runs one test of this program again in a private mount namespace in which
// /etc/resolv.conf is `conf`.
test::ChildResult run_with_resolv_conf(const std::filesystem::path& conf, const std::string& test,
                                       const char* scenario) {
    // unshare -m gives the child a private mount namespace. Inside it, sh bind-mounts $0 (the conf
    // file) over /etc/resolv.conf and then execs this same binary, found through /proc/self/exe
    // and filtered to one test, with the scenario variable set and a 60 s limit.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return test::run_child({"/usr/bin/unshare", "-m", "--", "/bin/sh", "-c",
                            "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"", conf.string(), self,
                            "--gtest_filter=" + test},
                           {{kScenario, scenario}}, "", 60'000);
}

TEST(NameLookup, TheSystemResolverAnswersAndStallsThroughATestResolvConf) {
    // Bind-mounting in a new mount namespace needs root, so the test is skipped otherwise.
    if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/unshare"))
        GTEST_SKIP() << "needs root and unshare for a mount namespace";
    test::TempDir dir;
    // A DNS server of the test, and a loopback address where port 53 takes
    // queries and never answers.
    const std::string dns = test::fresh_loopback_address();
    test::ChildOptions options;
    options.output_file = (dir / "dns.log").string();
    test::ChildProcess server(
        {"/usr/bin/python3", std::string(VASK_TEST_SOURCE_DIR) + "/net/scripted_dns_server.py", dns,
         "time.vask.test=127.0.0.44"},
        options);
    ASSERT_TRUE(server.wait_for_port(dns, 53, test::ChildProcess::Protocol::udp));
    const std::string silent_address = test::fresh_loopback_address();
    // A UDP socket bound to port 53 of a second loopback address accepts queries but is never
    // read, so a resolver pointed at it gets no answer.
    test::Fd silent(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in bound = test::loopback_address(53);
    inet_pton(AF_INET, silent_address.c_str(), &bound.sin_addr);
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);

    // timeout:2 attempts:1 limits each query to the test's server to a single try of two seconds.
    std::ofstream(dir / "answering.conf") << "nameserver " << dns << "\noptions timeout:2 attempts:1\n";
    std::ofstream(dir / "silent.conf") << "nameserver " << silent_address << "\n";
    test::ChildResult answers =
        run_with_resolv_conf(dir / "answering.conf", "NameLookupInANamespace.Answers", "answers");
    EXPECT_EQ(answers.status, 0) << answers.out << answers.err;
    // A skipped test also exits with 0, so the output has to show one test passed to prove the
    // scenario really ran.
    EXPECT_NE(answers.out.find("[  PASSED  ] 1 test"), std::string::npos) << answers.out;
    test::ChildResult stalls =
        run_with_resolv_conf(dir / "silent.conf", "NameLookupInANamespace.Stalls", "stalls");
    EXPECT_EQ(stalls.status, 0) << stalls.out << stalls.err;
    EXPECT_NE(stalls.out.find("[  PASSED  ] 1 test"), std::string::npos) << stalls.out;
}

TEST(NameLookupInANamespace, Answers) {
    // Outside the child started above, the scenario variable is missing and this test skips.
    if (!scenario_is("answers"))
        GTEST_SKIP() << "run by NameLookup.TheSystemResolverAnswersAndStallsThroughATestResolvConf";
    PollLoop loop;
    // Here the real system resolver asks the test's DNS server, which maps time.vask.test to
    // 127.0.0.44.
    LookupResult found = net::resolve_host(loop, "time.vask.test", "", 5000);
    EXPECT_EQ(found.error, 0) << found.message;
    EXPECT_EQ(dotted(found), "127.0.0.44");
    LookupResult unknown = net::resolve_host(loop, "nowhere.vask.test", "", 5000);
    EXPECT_EQ(unknown.error, EHOSTUNREACH) << unknown.message;
    EXPECT_EQ(unknown.message, "nowhere.vask.test: Name or service not known");
}

TEST(NameLookupInANamespace, Stalls) {
    if (!scenario_is("stalls"))
        GTEST_SKIP() << "run by NameLookup.TheSystemResolverAnswersAndStallsThroughATestResolvConf";
    PollLoop loop;
    Ticker ticker(loop);
    const auto start = steady_clock::now();
    Socket socket(loop);
    // Against the silent server, the 500 ms limit has to end the wait with ETIMEDOUT within 3 s,
    // while the ticks show the loop kept running.
    socket.set_time_limit(500);
    EXPECT_FALSE(socket.set_remote_host("time.vask.test"));
    EXPECT_EQ(socket.last_error(), ETIMEDOUT);
    EXPECT_LT(steady_clock::now() - start, seconds(3));
    EXPECT_GE(ticker.ticks, 5);
}

}  // namespace
}  // namespace vask
