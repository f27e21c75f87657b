// "Publish Public Address": the whole window publishing to the scripted FTP
// server with a scripted STUN server beside it, both on loopback addresses
// of their own. The STUN server reports an address of the documentation
// range, so the test can tell it from the local one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "net/host_address.h"
#include "support/current_dir.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/port_map_server.h"
#include "support/stun_server.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPublic = "198.51.100.7";
// The scripted STUN server takes a list with one entry per request, in order, and each entry is a
// list of replies. kAnswer reports kPublic. kRefusal answers with error 420, whose code and text
// reach panel 3. "[]" and "[[]]" leave requests unanswered.
const std::string kAnswer = R"([{"address": "198.51.100.7"}])";
const std::string kRefusal = R"([{"error": [420, "Unknown Attribute"]}])";

// Drives the whole window against a scripted FTP server and a scripted STUN server. The helpers
// read back the written page, the caption, the status bar and the FTP commands received.
class PublicAddressTest : public WindowTest {
protected:
    TempDir work;
    TempDir ftp_root;
    // Makes `work` the program's current folder, so the relative page file vask.htm is written
    // there and marker() and page_says() find it.
    std::unique_ptr<CurrentDir> here;
    std::unique_ptr<FtpServer> ftp;
    std::unique_ptr<StunServer> stun;

    // Without root the test is skipped, because the FTP server needs port 21. A delay of one
    // second keeps each publish short.
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "FTP servers on port 21 need root";
        here = std::make_unique<CurrentDir>(work.path());
        // "{}" scripts nothing special, so the server answers every command its usual way.
        ftp = FtpServer::scripted(ftp_root.path(), "{}");
        settings.values["TimerDelayTime"] = "1";
        settings.values["FTP_ServerIP"] = ftp->address();
        settings.values["User"] = "joe";
        settings.values["vaskPassword"] = "secret";
    }
    // The STUN server answers each request as `script` says (scripted_stun_server.py).
    void use_stun(const std::string& script, bool checked) {
        stun = StunServer::scripted(script);
        settings.values["STUN_Server"] = stun->address();  // the port is 3478 when none is given
        // Both values are read at start(), so use_stun must be called before start() to take
        // effect.
        settings.values["PublicAddress"] = checked ? "1" : "0";
    }
    std::string marker() {
        const std::string page = read_bytes(work / "vask.htm");
        const std::size_t at = page.find("<!IP=");
        if (at == std::string::npos) return "";
        return page.substr(at + 5, page.find('>', at) - at - 5);
    }
    // The visible line must end in CRLF right after the address, so an address that is only a
    // prefix of the written one does not match.
    bool page_says(const std::string& address) {
        return read_bytes(work / "vask.htm").find("<P>My Current IP Address is: " + address + "\r\n") !=
               std::string::npos;
    }
    std::string title() { return window->form.caption(); }
    std::string panel3() { return c().shell.vaskStatus->panel(3).text; }
    // Returns the first PORT command the FTP server received, or "" when there is none.
    std::string port_line() {
        for (const std::string& line : ftp->received_lines())
            if (line.rfind("PORT ", 0) == 0) return line;
        return "";
    }
};

TEST_F(PublicAddressTest, CheckedTheAnswerIsPublishedAndShownWhilePortKeepsTheLocalAddress) {
    use_stun("[" + kAnswer + "]", true);
    start();
    // Before any STUN answer the caption shows this host's own IPv4 address.
    const std::string local = host_ipv4_address();
    EXPECT_EQ(title(), "Vask = " + local) << "until the first answer";
    window->publisher().PublishOnline();
    EXPECT_EQ(marker(), kPublic);
    EXPECT_TRUE(page_says(kPublic));
    EXPECT_EQ(read_bytes(ftp_root / "vask.htm"), read_bytes(work / "vask.htm"));
    EXPECT_EQ(title(), std::string("Vask = ") + kPublic);
    EXPECT_EQ(window->publisher().address_caption(), std::string("Vask = ") + kPublic);  // the tray tip
    c().shell.mnuCopyToClipboard->click();
    EXPECT_EQ(desktop.clipboard, kPublic);
    // The data connection still advertises the loopback address in PORT. Only the published page
    // and caption carry the STUN answer.
    EXPECT_EQ(port_line().rfind("PORT 127,0,0,1,", 0), 0u) << port_line();
    // One publish makes exactly one STUN request when it is answered.
    EXPECT_EQ(stun->requests().size(), 1u);
    EXPECT_EQ(panel3().rfind("Public address", 0), std::string::npos) << panel3();
}

// Refresh IP, with the box checked, queries STUN as well. The button must be enabled again once it
// has finished.
TEST_F(PublicAddressTest, RefreshIpConnectsAndDisconnectsThenAsksToo) {
    use_stun("[" + kAnswer + "]", true);
    start();
    c().vask.vaskcmdRefreshIP->click();
    EXPECT_EQ(title(), std::string("Vask = ") + kPublic);
    EXPECT_EQ(stun->requests().size(), 1u);
    EXPECT_TRUE(c().vask.vaskcmdRefreshIP->enabled());
}

TEST_F(PublicAddressTest, AFailedQueryFallsBackToTheLocalAddressAndSaysWhyAfterThePublish) {
    // The first request is answered and the second is refused, so the two publishes below see one
    // of each.
    use_stun("[" + kAnswer + ", " + kRefusal + "]", true);
    start();
    window->publisher().PublishOnline();
    ASSERT_EQ(marker(), kPublic);
    // The second query is refused: the earlier answer may be stale and is dropped.
    window->publisher().PublishOnline();
    // The FTP server is on a loopback address, so the local end of the connection, and the
    // fallback, is 127.0.0.1.
    EXPECT_EQ(marker(), "127.0.0.1");
    EXPECT_TRUE(page_says("127.0.0.1"));
    EXPECT_EQ(title(), "Vask = 127.0.0.1");
    EXPECT_EQ(panel3(), "Public address unknown: STUN error 420 Unknown Attribute");
    EXPECT_EQ(read_bytes(ftp_root / "vask.htm"), read_bytes(work / "vask.htm")) << "the publish went on";
    c().shell.mnuCopyToClipboard->click();
    EXPECT_EQ(desktop.clipboard, host_ipv4_address()) << "disconnected: this host's address";
}

TEST_F(PublicAddressTest, ASilentServerHoldsThePublishAt3500MsAndTheWindowStaysResponsive) {
    // No request is ever answered, so the publish waits the full STUN time before it falls back.
    use_stun("[]", true);
    start();
    int ticks = 0;
    // A 10 ms timer counts how often the event loop gets to run while PublishOnline is in
    // progress.
    loop.start_timer(10, [&] { ++ticks; });
    const auto begin = std::chrono::steady_clock::now();
    window->publisher().PublishOnline();
    const auto took = std::chrono::steady_clock::now() - begin;
    // An unanswered query is sent three times in all before the publish gives up.
    EXPECT_EQ(stun->requests().size(), 3u);
    EXPECT_EQ(marker(), "127.0.0.1");
    EXPECT_EQ(read_bytes(ftp_root / "vask.htm"), read_bytes(work / "vask.htm"));
    EXPECT_EQ(panel3(), "Public address unknown: No answer from " + stun->address() + " within 4 seconds");
    // The delay of 1 s, then at most 3.5 s of STUN (wide margins: the machine may be busy).
    EXPECT_GE(took, std::chrono::milliseconds(4400));
    // The upper bound shows the STUN wait is capped and does not run on to the FTP time limit.
    EXPECT_LT(took, std::chrono::milliseconds(7000));
    // At least 4.4 s at 10 ms a tick allows about 440 ticks. Requiring 200 proves the loop kept
    // turning during the wait while leaving room for a busy machine.
    EXPECT_GE(ticks, 200) << "the loop ran while the publish waited";
}

TEST_F(PublicAddressTest, ClearedNoPacketGoesOutAndLoopbackGivesNoNote) {
    use_stun("[" + kAnswer + "]", false);
    start();
    window->publisher().PublishOnline();
    c().vask.vaskcmdRefreshIP->click();
    EXPECT_EQ(marker(), "127.0.0.1");
    // With the box cleared, neither the publish nor Refresh IP sends a STUN request.
    EXPECT_TRUE(stun->requests().empty());
    EXPECT_EQ(panel3().rfind("Note", 0), std::string::npos) << panel3();

    // Checked, then cleared again: the answer is forgotten with the box.
    c().vask.vaskchkPublicIP->set_value(1);
    c().vask.vaskcmdRefreshIP->click();
    EXPECT_EQ(title(), std::string("Vask = ") + kPublic);
    c().vask.vaskchkPublicIP->set_value(0);
    // Clearing the box drops the stored answer at once, and the published address returns to this
    // host's.
    EXPECT_EQ(window->publisher().published_address(), host_ipv4_address());
    c().vask.vaskchkPublicIP->set_value(1);
    // Checking the box again does not bring back the old answer; only a new query does.
    EXPECT_EQ(window->publisher().published_address(), host_ipv4_address()) << "until it is asked again";
}

// With "Open Port on Router" checked, the router's outside address stands in
// for a STUN server that does not answer, and the router line names it when
// STUN saw another (a second router in front of it). Both addresses are of a
// documentation range, which the line calls not public.
TEST_F(PublicAddressTest, TheRoutersOutsideAddressStandsInForAFailedQuery) {
    // The router's outside address differs from kPublic, so each case can tell whose address was
    // published.
    const std::string router_outside = "198.51.100.9";
    // `held` scripts a PCP mapping that reports router_outside, and `same` one that reports the
    // address STUN gives.
    const std::string held = R"({"pcp": [[{"external_address": "198.51.100.9"}]]})";
    const std::string same = R"({"pcp": [[{"external_address": "198.51.100.7"}]]})";
    // The line shows the mapped port after the address.
    const std::string at = ":12480";
    const std::string not_public = " (router outside address not public)";
    // Each case pairs a STUN script and a router script with the address expected on the page and
    // the router line. `line_when_cleared` is checked only when it is not empty.
    struct Case {
        const char* name;
        std::string stun;
        std::string router;
        std::string published;  // "" the local address
        std::string line;
        std::string line_when_cleared;  // after "Publish Public Address" is cleared
    };
    // Only the disagreeing case has a line for the cleared box: with STUN's answer forgotten, the
    // line falls back to the router's own address.
    const Case cases[] = {
        {"STUN refuses: the router's address", "[" + kRefusal + "]", held, router_outside,
         "Router: open at " + router_outside + at + not_public, ""},
        {"STUN is silent: the router's address", "[[]]", held, router_outside,
         "Router: open at " + router_outside + at + not_public, ""},
        {"the two disagree: STUN's, the router's on the line", "[" + kAnswer + "]", held, kPublic,
         "Router: open at " + std::string(kPublic) + at + " (router outside address " + router_outside + ")",
         "Router: open at " + router_outside + at + not_public},
        {"the two agree", "[" + kAnswer + "]", same, kPublic, "Router: open at " + std::string(kPublic) + at +
         not_public, ""},
        {"no mapping held: the local address and the note", "[" + kRefusal + "]",
         R"({"pcp": [[{"result": 2}]]})",
         "", "Router: refused (PCP NOT_AUTHORIZED)", ""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The previous case's window is dropped first, so each case starts a fresh window with its
        // own router and STUN server.
        window.reset();
        std::unique_ptr<PortMapServer> router = PortMapServer::scripted(t.router);
        // The port mapper is pointed at the scripted router, speaks only PCP, and "Open Port on
        // Router" is on.
        port_map.gateway = router->address();
        port_map.order = {MapProtocol::pcp};
        settings.values["chatPortMap"] = "1";
        use_stun(t.stun, true);
        start();
        const PortMapper& mapper = window->chat().port_mapper();
        // Waits up to 5000 ms for the mapper to settle, so the publish sees the router's final
        // answer rather than a request still pending.
        ASSERT_TRUE(loop.wait_until(
            [&] { return mapper.idle() && mapper.mapping().state != PortMapping::State::asking; }, 5000));
        window->publisher().PublishOnline();
        // An empty `published` stands for the loopback address the FTP connection uses.
        const std::string published = t.published.empty() ? "127.0.0.1" : t.published;
        EXPECT_EQ(marker(), published);
        EXPECT_EQ(title(), "Vask = " + published);
        // Panel 3 reports an unknown public address exactly when neither STUN nor the router
        // supplied one, which happens only in the last case.
        EXPECT_EQ(panel3().rfind("Public address unknown: ", 0) == 0, t.published.empty()) << panel3();
        EXPECT_EQ(c().chat.chatlblPortMap->caption(), t.line);
        if (t.line_when_cleared.empty()) continue;
        c().vask.vaskchkPublicIP->set_value(0);
        EXPECT_EQ(c().chat.chatlblPortMap->caption(), t.line_when_cleared) << "what STUN saw is forgotten";
    }
}

// No STUN_Server setting is given, so the default shown is used.
TEST_F(PublicAddressTest, TheStunServerIsReadAtStartUpWithAPublicDefaultAndNeverWritten) {
    start();
    EXPECT_EQ(window->publisher().stun_server(), "stun.cloudflare.com");
    c().vask.vaskcmdSave->click();
    // Saving writes no STUN_Server key and leaves none in the settings.
    for (const std::string& key : settings.written_keys()) EXPECT_NE(key, "STUN_Server");
    EXPECT_EQ(settings.values.count("STUN_Server"), 0u);
}

}  // namespace
}  // namespace vask::test
