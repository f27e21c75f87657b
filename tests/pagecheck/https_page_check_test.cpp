// The page check of "https://" addresses in the whole window, against nginx
// with TLS: only the body is shown, redirects are followed or refused with
// the same texts as the friend lookup, and a certificate that does not
// verify stops the retrieval before any request.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/https_sites.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

// The page stored on the friend site; a plain retrieval must show exactly these bytes, and so must
// the redirect that ends on it.
const std::string kPage = "<!STATUS=ONLINE>\r\n<HTML>my own page</HTML>\r\n";

class HttpsPageCheckTest : public WindowTest {
protected:
    void SetUp() override {
        // The skip comes before any site or window exists, so a skipped test starts nothing and
        // TearDown has nothing of its own to stop.
        if (!HttpsSites::available()) GTEST_SKIP() << "needs root, nginx and openssl";
        sites = std::make_unique<HttpsSites>();
        sites->put(HttpsSites::kFriend, "vask.htm", kPage);
        start();
        c().shell.SSTab1->set_tab(int(Tab::Http));
        // Records every caption the status label takes, in order, so a test can check the whole
        // run of states and not only the last one.
        window->form.set_observer([this](Control& control, Property what) {
            if (&control == c().http.httplblError && what == Property::Caption) shown.push_back(control.caption());
        });
    }
    // The recorded captions are cleared for each retrieval; the tests read their results right
    // after the click, so they rely on the retrieval having ended by then.
    void retrieve(const std::string& address) {
        shown.clear();
        c().http.httptxtHostname->set_text(address);
        c().http.httpcmdRetrieveButton->click();
    }
    std::string status() { return c().http.httplblError->caption(); }
    std::string source() { return c().http.httptxtSourceView->text(); }
    // A finished retrieval, good or bad, leaves Retrieve enabled, the desktop not busy and the
    // page-check socket closed.
    void expect_retrieval_over() {
        EXPECT_TRUE(c().http.httpcmdRetrieveButton->enabled());
        EXPECT_FALSE(desktop.busy);
        EXPECT_FALSE(window->page_check().httpSocket1.connected());
    }

    std::unique_ptr<HttpsSites> sites;
    std::vector<std::string> shown;
};

TEST_F(HttpsPageCheckTest, ShowsTheBodyOfItsOwnSite) {
    retrieve("https://friend.test/vask.htm");
    EXPECT_EQ(source(), kPage);
    EXPECT_EQ(shown, (std::vector<std::string>{"Standby... ", "Attempting to connect... ", "Connected... ",
                                               "Reading document... ", "Disconnecting.. ", "Idle.. "}));
    expect_retrieval_over();
    std::string log;
    // nginx writes its log entry a little after the request ends, so the test polls up to 200
    // times 10 ms (two seconds) until a line appears.
    for (int i = 0; i < 200 && log.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = sites->nginx().access_log();
    }
    // One GET for the path, sent as HTTP/1.0, answered with 200: the redirect-free retrieval makes
    // a single request.
    EXPECT_EQ(log, "friend.test \"GET /vask.htm HTTP/1.0\" 200\n");
}

TEST_F(HttpsPageCheckTest, FollowsRedirectsAndRefusesTheOnesItMustNot) {
    retrieve("https://friend.test/old.htm");
    EXPECT_EQ(source(), kPage);
    EXPECT_EQ(status(), "Idle.. ");
    expect_retrieval_over();

    // Each pair is a path whose redirect must be refused and the status text it must end on; the
    // source view stays empty in both.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"/insecure.htm", "Redirected to an insecure address: http://friend.test/vask.htm"},
        {"/s0.htm", "Too many redirects..."},
    };
    for (const auto& [path, text] : refused) {
        retrieve("https://friend.test" + path);
        EXPECT_EQ(status(), text) << path;
        EXPECT_EQ(source(), "") << path;
        expect_retrieval_over();
    }
}

TEST_F(HttpsPageCheckTest, ACertificateThatDoesNotVerifyStopsBeforeAnyRequest) {
    // The certificate does not chain to an issuer the client trusts, so the message carries the
    // verification reason and the retrieval ends there.
    retrieve("https://stranger.test/vask.htm");
    EXPECT_EQ(status(),
              "The certificate of stranger.test could not be verified: unable to get local issuer certificate");
    expect_retrieval_over();
    // nginx saw no request before the one that works (it logs a request a
    // little after it has ended).
    retrieve("https://friend.test/vask.htm");
    // The log was empty until now, so a single exact line proves the failed retrieval sent no
    // request of its own.
    std::string log;
    for (int i = 0; i < 200 && log.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = sites->nginx().access_log();
    }
    EXPECT_EQ(log, "friend.test \"GET /vask.htm HTTP/1.0\" 200\n");
}

TEST_F(HttpsPageCheckTest, ANotFoundPageShowsItsBody) {
    retrieve("https://friend.test/missing.htm");
    // A 404 page still ends as an ordinary retrieval: its body is shown and the status line with
    // the headers is left out.
    EXPECT_NE(source().find("404 Not Found"), std::string::npos);
    EXPECT_EQ(source().find("HTTP/1.1"), std::string::npos);  // no status line
    EXPECT_EQ(status(), "Idle.. ");
}

}  // namespace
}  // namespace vask::test
