// Publishing from a home behind a router, in network namespaces the test
// builds (support/home_network.h): the program's core runs in "home"
// (10.77.0.2), pyftpdlib and coturn in "internet" (203.0.113.10), and the
// router between them masquerades. Passive mode, as behind any router.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/home_network.h"
#include "support/stun_server.h"
#include "support/temp_dir.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;
using Host = HomeNetwork::Host;

// One round of headless_publish: "name value" lines.
using Round = std::map<std::string, std::string>;

// Splits headless_publish output into rounds. Each line is cut at its first space into a name and
// the rest, or an empty value when there is no space. A "round" line opens a new map, and the
// lines after it fill the latest map. Lines whose name starts with "stun_" go whole into `extra`
// when it is given, and never into a round. Lines before the first "round" are dropped. For
// example, "round 1\nms 42\nstun_ms 7" gives one round {round: "1", ms: "42"} and puts "stun_ms 7"
// into extra.
std::vector<Round> rounds_of(const std::string& output, std::vector<std::string>* extra = nullptr) {
    std::vector<Round> rounds;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        // The map is opened before the store below, so the "round" line itself lands in the new
        // round under the name "round".
        if (name == "round") rounds.emplace_back();
        if (name.starts_with("stun_")) {
            if (extra) extra->push_back(line);
        } else if (!rounds.empty()) {
            // A name repeated within one round keeps only its last value.
            rounds.back()[name] = value;
        }
    }
    return rounds;
}

TEST(HomeRouterTest, ThePrivateAddressGetsANoteAndTheBoxPublishesTheRoutersAddress) {
    // The test needs the namespaces, coturn and pyftpdlib. Each missing piece skips the test with
    // its reason instead of failing it.
    if (std::string why = HomeNetwork::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
    if (!StunServer::coturn_available()) GTEST_SKIP() << "coturn is not installed";
    if (!FtpServer::available(FtpServer::Kind::pyftpdlib)) GTEST_SKIP() << "pyftpdlib is not installed";
    TempDir home_dir, ftp_root, coturn_dir;
    HomeNetwork net;

    ChildOptions logged;
    // Both servers write to this one log, which is printed if either port fails to come up.
    logged.output_file = (coturn_dir / "servers.log").string();
    auto coturn = net.start(Host::internet, StunServer::coturn_command(HomeNetwork::kInternetAddress,
                                                                       coturn_dir.path()),
                            logged);
    auto ftp = net.start(Host::internet,
                         {"/usr/bin/python3", VASK_TEST_SOURCE_DIR "/support/ftp_server.py", "--address",
                          HomeNetwork::kInternetAddress, "--root", ftp_root.path().string(), "--user", "joe",
                          "--password", "secret"},
                         logged);
    // The STUN port is waited for over UDP. The FTP port 21 below uses wait_for_port's default
    // protocol.
    ASSERT_TRUE(net.wait_for_port(Host::internet, HomeNetwork::kInternetAddress, StunServer::kPort,
                                  ChildProcess::Protocol::udp))
        << read_bytes(coturn_dir / "servers.log");
    ASSERT_TRUE(net.wait_for_port(Host::internet, HomeNetwork::kInternetAddress, 21))
        << read_bytes(coturn_dir / "servers.log");

    // Four publishes in one run: the box clear, checked, clear, checked.
    ChildResult run = net.run(Host::home,
                              {VASK_TEST_DRIVER_DIR "/headless_publish",
                               std::string("FTP_ServerIP=") + HomeNetwork::kInternetAddress, "User=joe",
                               "vaskPassword=secret", "TimerDelayTime=1", "FTP_Passive=1",
                               std::string("STUN_Server=") + HomeNetwork::kInternetAddress, "--rounds", "4",
                               "--public-every-other", "--uploaded", (ftp_root / "vask.htm").string(),
                               "--stun-queries", "5"},
                              {}, home_dir.path().string(), 120'000);
    ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    std::vector<std::string> stun_lines;
    // STUN timing lines are kept apart from the rounds so they can be counted and printed on their
    // own.
    std::vector<Round> rounds = rounds_of(run.out, &stun_lines);
    ASSERT_EQ(rounds.size(), 4u) << run.out << run.err;

    // The note names the home's private address and is compared whole against panel 3.
    const std::string note = std::string("Note: ") + HomeNetwork::kHomeAddress +
                             " is a private address; friends outside your network cannot reach it";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        // Rounds 1 and 3 are the checked ones, matching "--public-every-other" starting from a
        // clear box.
        const bool checked = i % 2 == 1;
        Round& round = rounds[i];
        EXPECT_EQ(round["public"], checked ? "1" : "0");
        EXPECT_EQ(round["uploaded"], "1") << round["title"];
        // A checked round must publish the router's outside address, as the server in "internet"
        // sees the masqueraded query. A clear round publishes the home's own address.
        const std::string published = checked ? HomeNetwork::kRouterWanAddress : HomeNetwork::kHomeAddress;
        EXPECT_EQ(round["marker"], published);
        EXPECT_EQ(round["title"], "Vask = " + published);
        // Round 2 publishes the same private address as round 0, but the note must not come back:
        // it is shown once a run.
        if (i == 0) EXPECT_EQ(round["panel3"], note);
        else EXPECT_NE(round["panel3"], note) << "once a run";
        // rfind at position 0 tests for a prefix. No round may start panel 3 with "Public address
        // unknown", so every query that was made got an answer.
        EXPECT_EQ(round["panel3"].rfind("Public address unknown", 0), std::string::npos) << round["panel3"];
    }
    ASSERT_EQ(stun_lines.size(), 5u);
    // Each timing line must begin with "stun_ms ", which the printing below strips.
    for (const std::string& line : stun_lines) EXPECT_EQ(line.rfind("stun_ms ", 0), 0u) << line;

    // For the record (bench/public_address_bench measures it on a quiet machine).
    std::printf("Online to uploaded: clear %s and %s ms, checked %s and %s ms; STUN queries: ",
                rounds[0]["ms"].c_str(), rounds[2]["ms"].c_str(), rounds[1]["ms"].c_str(),
                rounds[3]["ms"].c_str());
    // substr(8) drops the eight characters of "stun_ms ", leaving only the timing.
    for (const std::string& line : stun_lines) std::printf("%s ", line.substr(8).c_str());
    std::printf("ms\n");
}

}  // namespace
}  // namespace vask::test
