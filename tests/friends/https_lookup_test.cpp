// The friend lookup of "https://" addresses against nginx with TLS: two
// sites on one address, the right one reached by its name, redirects
// followed or refused, certificates that do not verify, and the time limit,
// Cancel and the change of page during the handshake.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kelu_fixture.h"
#include "support/https_sites.h"
#include "tests/net/loopback_peer.h"

namespace vask::test {
namespace {

// Every status line built from these pages ends with this time after "Since".
constexpr const char* kTime = "3:04:06 PM Wednesday, December 9, 2026";

// The page has five markers, each on its own CRLF line, ahead of a small HTML body that repeats
// the user name.
std::string status_page(const std::string& status, const std::string& ip, const std::string& user) {
    return "<!STATUS=" + status + ">\r\n<!TIME=" + kTime + ">\r\n<!IP=" + ip + ">\r\n<!USER=" + user +
           ">\r\n<!VERSION=2.2>\r\n<HTML>\r\n<P>" + user + " is here\r\n</HTML>\r\n";
}

const std::string kFriendPage = status_page("ONLINE", "1.2.3.4", "joe");
// Expected line for kFriendPage: user, status, three spaces, IP, two spaces, "Since", two spaces,
// time.
const std::string kFriendLine = std::string("joe is ONLINE   1.2.3.4  Since  ") + kTime;

class HttpsLookupTest : public KeluTest {
protected:
    // The test is skipped unless the TLS sites can be set up. Each of the three sites gets a
    // different page, so the status line shows which site answered; only kFriend gives joe ONLINE.
    void SetUp() override {
        if (!HttpsSites::available()) GTEST_SKIP() << "needs root, nginx and openssl";
        sites = std::make_unique<HttpsSites>();
        sites->put(HttpsSites::kFriend, "vask.htm", kFriendPage);
        sites->put(HttpsSites::kDefault, "vask.htm", status_page("OFFLINE", "", "someone else"));
        sites->put(HttpsSites::kStranger, "vask.htm", status_page("ONLINE", "6.6.6.6", "mallory"));
    }
    // Runs fn from the loop once, after ms.
    void after(int ms, std::function<void()> fn) {
        auto id = std::make_shared<EventLoop::Id>();
        *id = loop.start_timer(ms, [this, id, fn] {
            loop.stop_timer(*id);
            fn();
        });
    }
    std::string access_log() { return sites->nginx().access_log(); }
    // The access log once it has `lines` lines (nginx logs a request once it
    // has ended on its side: a little later), or after 2 s.
    std::string wait_for_log(long lines, std::size_t from = 0) {
        std::string log;
        for (int i = 0; i < 200; ++i) {
            log = access_log().substr(from);
            if (std::count(log.begin(), log.end(), '\n') >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return log;
    }

    std::unique_ptr<HttpsSites> sites;
};

// With the clipboard option on, the ONLINE address is copied. The log line names friend.test, the
// site that answered, and shows an HTTP/1.0 request.
TEST_F(HttpsLookupTest, ReachesItsOwnSiteAndReadsTheMarkersFromTheBody) {
    c.kelu.keluchkClipboard->set_value(1);
    look_up("https://friend.test/vask.htm");
    EXPECT_EQ(status(), kFriendLine);
    EXPECT_EQ(k.kelutxtSourceView->text(), kFriendPage);  // the body only
    EXPECT_EQ(desktop.clipboard, "1.2.3.4");
    EXPECT_TRUE(shown_before_end("Attempting to establish a connection..."));
    EXPECT_TRUE(shown_before_end("Reading document..."));
    expect_lookup_over();
    EXPECT_EQ(wait_for_log(1), "friend.test \"GET /vask.htm HTTP/1.0\" 200\n");
}

// The port box still holds 80, but the port written after the host wins, as the socket's remote
// port shows.
TEST_F(HttpsLookupTest, ThePortAfterTheHostIsUsedWhateverThePortBoxHolds) {
    ASSERT_EQ(k.kelutxtServerPort->text(), "80");
    look_up("HTTPS://friend.test:8443/vask.htm");
    EXPECT_EQ(status(), kFriendLine);
    EXPECT_EQ(lookup.keluSocket1.remote_port(), 8443);
    expect_lookup_over();
}

// Each case gives a path, the expected status and the number of requests nginx logs. From the
// counts: old.htm is one redirect and then the page, and r0.htm is five redirects followed.
// s0.htm's sixth response is refused as too many, insecure.htm is refused without a second
// request, and elsewhere.htm lands on the default site.
TEST_F(HttpsLookupTest, RedirectsToHttpsAreFollowedFiveAtMost) {
    struct Case {
        std::string path;
        std::string status;
        int requests;
    };
    const std::vector<Case> cases = {
        {"/old.htm", kFriendLine, 2},
        {"/r0.htm", kFriendLine, 6},
        {"/s0.htm", "Too many redirects...", 6},
        {"/insecure.htm", "Redirected to an insecure address: http://friend.test/vask.htm", 1},
        {"/elsewhere.htm", "someone else is OFFLINE  Since  " + std::string(kTime), 2},
    };
    for (const Case& hop : cases) {
        SCOPED_TRACE(hop.path);
        // The log size before this lookup, so that wait_for_log counts only this case's lines.
        const std::size_t before = access_log().size();
        look_up("https://friend.test" + hop.path);
        EXPECT_EQ(status(), hop.status);
        expect_lookup_over();
        const std::string log = wait_for_log(hop.requests, before);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), hop.requests) << log;
        // For cases that end at the friend's page, the source view must hold the final body.
        if (hop.status == kFriendLine) {
            EXPECT_EQ(k.kelutxtSourceView->text(), kFriendPage);  // no redirect's body
        }
    }
    // The elsewhere case reached the default site, logged under its own name.
    EXPECT_NE(access_log().find("default.test \"GET /vask.htm HTTP/1.0\" 200"), std::string::npos);
}

// A certificate that fails to verify ends the lookup with the verifier's reason and leaves the
// source view empty.
TEST_F(HttpsLookupTest, ACertificateThatDoesNotVerifyStopsBeforeAnyRequest) {
    look_up("https://stranger.test/vask.htm");
    EXPECT_EQ(status(),
              "The certificate of stranger.test could not be verified: unable to get local issuer certificate");
    expect_lookup_over();
    EXPECT_EQ(k.kelutxtSourceView->text(), "");
    // By address the handshake names no site: the default site's certificate
    // answers, which does not name the address.
    look_up("https://" + sites->address() + "/vask.htm");
    EXPECT_EQ(status(), "The certificate of " + sites->address() + " could not be verified: IP address mismatch");
    expect_lookup_over();
    // nginx saw no request before the one that works.
    look_up("https://friend.test/vask.htm");
    // Exactly one log line, and it is the working request, so the two failed lookups sent nothing.
    EXPECT_EQ(wait_for_log(1), "friend.test \"GET /vask.htm HTTP/1.0\" 200\n");
}

// Each address fails before any connection is made: a bracketed IPv6 host, a name that does not
// resolve, a port above 65535, no path, and no host. The page stays in setup mode with the buttons
// enabled.
TEST_F(HttpsLookupTest, AddressesTheSocketCannotUseStopBeforeConnecting) {
    struct Case {
        std::string address, status;
    };
    const std::vector<Case> cases = {
        {"https://[::1]/vask.htm", "The specified HostName is unknown..."},
        {"https://nowhere.test/vask.htm", "The specified HostName is unknown..."},
        {"https://friend.test:99999/vask.htm", "The specified port number is invalid..."},
        {"https://friend.test", "A path/HTM file must be specified..."},
        {"https://", "A remote host name is required..."},
    };
    for (const Case& bad : cases) {
        look_up(bad.address);
        EXPECT_EQ(status(), bad.status) << bad.address;
        EXPECT_TRUE(lookup.SetupMode) << bad.address;
        EXPECT_TRUE(k.kelufraButtons->enabled());
    }
    // Across all five cases the log stays empty, so no request reached nginx.
    EXPECT_EQ(access_log(), "");
}

// A server that takes the connection and never answers the hello.
class SilentTlsServerTest : public KeluTest {
protected:
    // The https scheme makes the lookup start a handshake with a plain listener on loopback, and
    // that listener never answers.
    std::string address() { return "https://127.0.0.1:" + std::to_string(listener.port()) + "/vask.htm"; }
    void after(int ms, std::function<void()> fn) {
        auto id = std::make_shared<EventLoop::Id>();
        *id = loop.start_timer(ms, [this, id, fn] {
            loop.stop_timer(*id);
            fn();
        });
    }
    PlainListener listener;
};

TEST_F(SilentTlsServerTest, TheTimeLimitCoversTheHandshake) {
    // The handshake never completes, so the 300 ms limit is what ends it, with the timeout
    // message.
    lookup.set_time_limit_ms(300);
    look_up(address());
    EXPECT_EQ(status(), "The connection cannot be established...  Timeout ");
    expect_lookup_over();
}

// Both Cancel and a switch to the Chat page, each 100 ms into the stalled handshake, end with the
// invalid-page line. Cancel shows "Idle..." along the way.
TEST_F(SilentTlsServerTest, CancelAndAChangeOfPageEndTheHandshakeAsTheyEndAReading) {
    after(100, [&] { k.kelucmdAbort->click(); });
    look_up(address());
    EXPECT_TRUE(shown_before_end("Idle..."));
    EXPECT_EQ(status(), "Error cannot find a valid ONLINE or OFFLINE Web Page..");
    expect_lookup_over();

    after(100, [&] { lookup.tab_selected(Tab::Chat); });
    look_up(address());
    EXPECT_EQ(status(), "Error cannot find a valid ONLINE or OFFLINE Web Page..");
    expect_lookup_over();
}

}  // namespace
}  // namespace vask::test
