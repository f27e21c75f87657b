// "Open Port on Router" against a real router: the home network of
// support/home_network.h with miniupnpd on the router (PCP, NAT-PMP and
// UPnP-IGD on) and coturn in "internet", which miniupnpd needs to confirm its
// outside address. The program's core listens in "home" (the headless_chat
// driver), asking by one protocol at a time; a peer in "internet" calls the
// router's outside address.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "support/file_bytes.h"
#include "support/home_network.h"
#include "support/stun_server.h"
#include "support/temp_dir.h"

namespace vask::test {
namespace {

using Host = HomeNetwork::Host;
using Clock = std::chrono::steady_clock;

constexpr int kChatPort = 12480;

// Reads "name value" lines from fd until `last` has come or limit_ms passed.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    bool read_until(const std::string& last, int limit_ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        while (!values.count(last)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            char block[4096];
            const ssize_t got = ::read(fd_, block, sizeof block);
            if (got <= 0) return values.count(last) > 0;
            pending_.append(block, std::size_t(got));
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                text += line + "\n";
                const std::size_t space = line.find(' ');
                values[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
            }
        }
        return true;
    }
    std::map<std::string, std::string> values;
    std::string text;

private:
    int fd_;
    std::string pending_;
};

// A peer in "internet" calls the router's outside address on the chat port
// and, connected, sends a line: "connected", or "unreachable" and why.
std::string call_from_internet(const HomeNetwork& net, const std::string& line) {
    const std::string script =
        "import socket, sys, time\n"
        "s = socket.socket()\n"
        "s.settimeout(3)\n"
        "try:\n"
        "    s.connect((sys.argv[1], int(sys.argv[2])))\n"
        "except OSError as e:\n"
        "    print('unreachable', e)\n"
        "    sys.exit(0)\n"
        "s.sendall(sys.argv[3].encode() + b'\\r\\n')\n"
        "time.sleep(0.5)\n"
        "print('connected')\n";
    ChildResult run = net.run(Host::internet,
                              {"/usr/bin/python3", "-c", script, HomeNetwork::kRouterWanAddress,
                               std::to_string(kChatPort), line},
                              {}, "", 15'000);
    return run.out + run.err;
}

TEST(HomeRouterPortMapTest, EachProtocolOpensTheChatPortWhileHeldAndExitClosesIt) {
    if (std::string why = HomeNetwork::miniupnpd_unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
    if (!StunServer::coturn_available()) GTEST_SKIP() << "coturn is not installed";
    TempDir work;
    HomeNetwork net({HomeNetwork::kInternetAlternateAddress});

    ChildOptions logged;
    logged.output_file = (work / "coturn.log").string();
    auto coturn = net.start(Host::internet,
                            StunServer::coturn_command(HomeNetwork::kInternetAddress, work.path(),
                                                       HomeNetwork::kInternetAlternateAddress),
                            logged);
    ASSERT_TRUE(net.wait_for_port(Host::internet, HomeNetwork::kInternetAlternateAddress, StunServer::kPort,
                                  ChildProcess::Protocol::udp))
        << read_bytes(work / "coturn.log");
    auto router = net.start_miniupnpd(work.path());

    const std::string held_label = std::string("Router: open at ") + HomeNetwork::kRouterWanAddress + ":" +
                                   std::to_string(kChatPort) + " (router outside address not public)";
    const std::pair<const char*, const char*> protocols[] = {
        {"pcp", "PCP"}, {"natpmp", "NAT-PMP"}, {"upnp", "UPnP-IGD"}};
    for (const auto& [protocol, name] : protocols) {
        SCOPED_TRACE(protocol);
        const std::string go = (work / (std::string("go-") + protocol)).string();
        ChildOptions piped;
        piped.pipe_stdout = true;
        const std::string errors = (work / (std::string("chat-") + protocol + ".log")).string();
        piped.output_file = errors;  // its stderr
        auto chat = net.start(Host::home,
                              {VASK_TEST_DRIVER_DIR "/headless_chat", "chatPort=" + std::to_string(kChatPort),
                               "--order", protocol, "--go-file", go, "--wait-line", "10000"},
                              piped);
        LineReader out(chat->stdout_fd());
        ASSERT_TRUE(out.read_until("listening", 20'000)) << out.text;
        ASSERT_EQ(out.values["listening"], std::to_string(kChatPort));

        EXPECT_NE(call_from_internet(net, "Too early").find("unreachable"), std::string::npos)
            << "the router lets nothing in before the mapping";
        std::ofstream{go};
        ASSERT_TRUE(out.read_until("max_gap_ms", 20'000)) << out.text;
        ASSERT_EQ(out.values["mapping"], "held") << out.text << read_bytes(work / "miniupnpd.log");
        EXPECT_EQ(out.values["protocol"], name);
        // UPnP's discovery alone blocks for 2 s: it must not block the loop
        // (a wide margin over the 50 ms goal, for a busy machine).
        EXPECT_LT(std::atof(out.values["max_gap_ms"].c_str()), 500.0);
        EXPECT_EQ(out.values["label"], held_label);
        EXPECT_NE(net.router_forwards().find("dport " + std::to_string(kChatPort)), std::string::npos)
            << net.router_forwards();

        const std::string called = call_from_internet(net, "Peer ... hello");
        EXPECT_NE(called.find("connected"), std::string::npos) << called;
        ASSERT_TRUE(out.read_until("exited", 20'000)) << out.text << read_bytes(errors);
        EXPECT_EQ(out.values["received"], "Peer ... hello\\r\\n");
        EXPECT_EQ(chat->wait(5000), 0);

        EXPECT_EQ(net.router_forwards().find("dport " + std::to_string(kChatPort)), std::string::npos)
            << "deleted at Exit: " << net.router_forwards();
        EXPECT_NE(call_from_internet(net, "Too late").find("unreachable"), std::string::npos);
        // For the record (bench/port_map_bench measures it).
        std::printf("%s: held after %s ms, largest tick gap %s ms\n", protocol, out.values["took_ms"].c_str(),
                    out.values["max_gap_ms"].c_str());
    }
    EXPECT_TRUE(router->running()) << read_bytes(work / "miniupnpd.log");
}

}  // namespace
}  // namespace vask::test
