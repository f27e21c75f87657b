// The page check of the "HTTP" page in the whole window: its address rules,
// the setup view, and retrievals from real web servers on loopback
// addresses of their own.
#include <filesystem>
#include <fstream>
#include <memory>

#include "desktop/ansi_text.h"
#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/scripted_http_server.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace http_script;

// Fixture for the HTTP tab of the whole window; open_page starts the window, so every test calls
// it before touching a control.
class PageCheckTest : public WindowTest {
protected:
    void open_page() {
        start();
        c().shell.SSTab1->set_tab(int(Tab::Http));
        // Every status line and every piece added to the source view, in order.
        window->form.set_observer([this](Control& control, Property what) {
            if (&control == c().http.httplblError && what == Property::Caption)
                shown.push_back(control.caption());
            // Keeps the size of each piece appended to the source view, so a test can bound how
            // much text arrives per append.
            if (&control == c().http.httptxtSourceView && what == Property::TextAppended)
                appended.push_back(c().http.httptxtSourceView->appended());
        });
    }
    // Unlike the HTTPS fixture, this does not clear the recorded captions; tests that check a
    // sequence clear them themselves.
    void retrieve(const std::string& address) {
        c().http.httptxtHostname->set_text(address);
        c().http.httpcmdRetrieveButton->click();
    }
    std::string status() { return c().http.httplblError->caption(); }
    std::string source() { return c().http.httptxtSourceView->text(); }
    void expect_retrieval_over() {
        EXPECT_TRUE(c().http.httpcmdRetrieveButton->enabled());
        EXPECT_FALSE(desktop.busy);
        EXPECT_FALSE(window->page_check().httpSocket1.connected());
    }
    // Both server helpers must bind port 80; tests that need a server skip when either helper is
    // unavailable.
    bool servers_available() { return NginxServer::available() && ScriptedHttpServer::available(); }

    std::vector<std::string> shown;
    std::vector<std::size_t> appended;
};

TEST_F(PageCheckTest, AddressesWithoutAHostStopAtOnce) {
    open_page();
    EXPECT_EQ(c().http.httptxtHostname->text(), "http://");  // the first-start address
    // Only the scheme, a path without the scheme, and blanks all lack a host, so the check fails
    // before the source view is emptied and its first-start text stays.
    for (const char* address : {"http://", "host/vask.htm", "  "}) {
        shown.clear();
        retrieve(address);
        EXPECT_EQ(status(), "Error A remote host name is required") << address;
        EXPECT_EQ(shown, (std::vector<std::string>{"Standby... ", "Error A remote host name is required"}));
        EXPECT_EQ(source(), "Press the Retrieve button to fetch your web page...\r\n");
    }
}

TEST_F(PageCheckTest, TheAddressIsSavedAndRetrieveFollowsIt) {
    open_page();
    // Emptying the box disables Retrieve and writes the empty address to the settings at once,
    // with no separate save step.
    c().http.httptxtHostname->set_text("");
    EXPECT_FALSE(c().http.httpcmdRetrieveButton->enabled());
    EXPECT_EQ(settings.values["http_Server"], "");
    // Enter in the empty box still runs the retrieval, which stops at once.
    c().http.httptxtHostname->type_key(13);
    EXPECT_EQ(status(), "Error A remote host name is required");
    EXPECT_EQ(c().http.httptxtHostname->text(), "");  // Enter adds nothing to a one-line box
    c().http.httptxtHostname->type("h");
    EXPECT_TRUE(c().http.httpcmdRetrieveButton->enabled());
    EXPECT_EQ(settings.values["http_Server"], "h");
}

TEST_F(PageCheckTest, FocusSelectsTheWholeAddress) {
    open_page();
    c().http.httptxtHostname->set_text("http://host/page.htm");
    c().http.httptxtHostname->got_focus();
    EXPECT_EQ(c().http.httptxtHostname->sel_start(), 0);
    EXPECT_EQ(c().http.httptxtHostname->sel_length(), 20);
}

TEST_F(PageCheckTest, SetupViewSwapsWithThePageSettings) {
    open_page();
    HttpPageControls& h = c().http;
    h.httptxtHostname->set_text("");
    // The box is emptied first to show that leaving setup enables Retrieve regardless of the box,
    // unlike editing it.
    h.httpcmdSetup->click();
    EXPECT_TRUE(window->page_check().HttpSetupMode);
    EXPECT_TRUE(c().page_settings.httpfraHtmPage->visible());
    EXPECT_FALSE(h.httptxtSourceView->visible());
    EXPECT_FALSE(h.httptxtHostname->visible());
    EXPECT_FALSE(h.httplblLabel1->visible());
    EXPECT_FALSE(h.httpcmdRetrieveButton->enabled());
    EXPECT_EQ(h.httpcmdSetup->caption(), "Hide Setup");
    h.httpcmdSetup->click();
    EXPECT_FALSE(window->page_check().HttpSetupMode);
    EXPECT_FALSE(c().page_settings.httpfraHtmPage->visible());
    EXPECT_TRUE(h.httptxtSourceView->visible());
    EXPECT_TRUE(h.httptxtHostname->visible());
    EXPECT_TRUE(h.httplblLabel1->visible());
    EXPECT_TRUE(h.httpcmdRetrieveButton->enabled());  // even with the box empty
    EXPECT_EQ(h.httpcmdSetup->caption(), "Show Setup");
}

TEST_F(PageCheckTest, APageIsShownCompleteAndInOrder) {
    if (!servers_available()) GTEST_SKIP() << "web servers on port 80 need root, nginx and python3";
    TempDir www;
    std::string page;
    // For i = 49, 99, 149 and so on the byte is a line feed, every other i cycles through A to Z:
    // 1000 bytes in 20 lines of 49 letters plus a line feed each.
    for (int i = 0; i < 1000; ++i) page += i % 50 == 49 ? '\n' : char('A' + i % 26);
    std::ofstream(www / "page.htm", std::ios::binary) << page;
    NginxServer nginx(www.path());
    open_page();
    retrieve(nginx.url("/page.htm"));
    EXPECT_EQ(source(), page);
    EXPECT_EQ(shown, (std::vector<std::string>{"Standby... ", "Attempting to connect... ", "Connected... ",
                                               "Reading document... ", "Disconnecting.. ", "Idle.. "}));
    // With pieces of at most 256 bytes, 1000 bytes need at least four appends, since three give at
    // most 768.
    EXPECT_GE(appended.size(), 4u);
    for (std::size_t piece : appended) EXPECT_LE(piece, 256u);
    expect_retrieval_over();
}

TEST_F(PageCheckTest, AMissingPathIsAWarningAndTheRequestGoesOut) {
    if (!servers_available()) GTEST_SKIP() << "web servers on port 80 need root, nginx and python3";
    // The server reads one request and answers "bare" with no status line or headers.
    ScriptedHttpServer server({{request(), send("bare")}});
    open_page();
    retrieve(server.url(""));
    EXPECT_EQ(shown.at(1), "An HTM file was not specified");
    EXPECT_EQ(status(), "Idle.. ");
    EXPECT_EQ(source(), "bare");
    // An empty path sends "GET " with nothing after it, and a path of "/" sends "GET /"; neither
    // line carries a protocol version.
    EXPECT_EQ(server.received(0), "GET \r\n");
    retrieve(server.url("/"));
    EXPECT_EQ(server.received(1), "GET /\r\n");
}

TEST_F(PageCheckTest, ReceivedBytesAreWindows1252WithTheirNuls) {
    if (!servers_available()) GTEST_SKIP() << "web servers on port 80 need root, nginx and python3";
    // The s suffix keeps the two NULs inside the string; a plain literal would end at the first
    // one.
    const std::string bytes = "HTTP/1.0 200 OK\r\n\r\ncaf\xe9\0\0\x80 after"s;
    ScriptedHttpServer server({{request(), send(bytes)}});
    open_page();
    retrieve(server.url("/x.htm"));
    EXPECT_EQ(source(), from_ansi(bytes));
    // Each byte maps as Windows-1252: 0xE9 becomes é (C3 A9), 0x80 becomes € (E2 82 AC), and the
    // NULs pass through unchanged.
    EXPECT_EQ(source(), "HTTP/1.0 200 OK\r\n\r\ncaf\xc3\xa9\0\0\xe2\x82\xac after"s);
}

TEST_F(PageCheckTest, AFloodStopsAtTheBoundAndSaysSo) {
    if (!servers_available()) GTEST_SKIP() << "web servers on port 80 need root, nginx and python3";
    // flood repeats the 16 characters without end, so only the client's byte bound can end the
    // reading.
    ScriptedHttpServer server({{request(), flood("0123456789abcdef")}});
    open_page();
    retrieve(server.url("/big.htm"));
    // The source holds exactly kMaxPageBytes, the bound the status text calls 8 MiB, and not a
    // byte beyond it.
    EXPECT_EQ(source().size(), PageCheck::kMaxPageBytes);
    EXPECT_EQ(status(), "Page cut at 8 MiB.. ");
    expect_retrieval_over();
}

TEST_F(PageCheckTest, AServerThatNeverClosesIsLeftAfterItsSilence) {
    if (!servers_available()) GTEST_SKIP() << "web servers on port 80 need root, nginx and python3";
    ScriptedHttpServer server({{request(), send("<HTML>half a page"), hold()}});
    open_page();
    // The silence limit is cut to 300 ms so the held connection is given up quickly.
    window->page_check().set_silence_limit_ms(300);
    retrieve(server.url("/slow.htm"));
    EXPECT_EQ(source(), "<HTML>half a page");
    EXPECT_EQ(status(), "Page cut, the server sent no more.. ");
    expect_retrieval_over();
}

TEST_F(PageCheckTest, AResetOrAChangeOfPageEndsTheReadingWithWhatArrived) {
    if (!servers_available()) GTEST_SKIP() << "web servers on port 80 need root, nginx and python3";
    // The first exchange sends part of a page, waits 0.3 s and resets; the second sends a little
    // and then holds the connection open.
    ScriptedHttpServer server({{request(), send("first part"), sleep(0.3), reset()},
                               {request(), send("second"), hold()}});
    open_page();
    retrieve(server.url("/a.htm"));
    EXPECT_EQ(source(), "first part");
    EXPECT_EQ(status(), "Idle.. ");
    expect_retrieval_over();

    // The id is shared so the callback can stop its own timer; it fires once, 300 ms in, while the
    // second retrieval waits on the held connection, and switches tabs.
    auto timer = std::make_shared<EventLoop::Id>();
    *timer = loop.start_timer(300, [this, timer] {
        loop.stop_timer(*timer);
        c().shell.SSTab1->set_tab(int(Tab::About));
    });
    retrieve(server.url("/b.htm"));
    // Leaving the tab ends the reading with what had arrived, and the status is a plain Idle, not
    // one of the cut messages.
    EXPECT_EQ(source(), "second");
    EXPECT_EQ(status(), "Idle.. ");
    expect_retrieval_over();
}

TEST_F(PageCheckTest, ConnectionFailuresAreErrorsAndRetrieveComesBack) {
    open_page();
    // Nothing listens on port 80 at a fresh loopback address, so the connection is refused with
    // error 111, ECONNREFUSED on Linux.
    retrieve("http://" + fresh_loopback_address(80) + "/vask.htm");
    EXPECT_EQ(status(), "Error Unable to connect to remote server, error 111");
    EXPECT_EQ(source(), "");  // emptied before the connection was tried
    expect_retrieval_over();

    // A label of 64 letters cannot go into a DNS query: no packet leaves.
    c().http.httptxtSourceView->set_text("kept");
    retrieve("http://" + std::string(64, 'a') + ".invalid/vask.htm");
    EXPECT_EQ(status(), "Error The specified host is unknown");
    // The name fails before the source view is emptied, so its earlier text stays, unlike the
    // refused connection above.
    EXPECT_EQ(source(), "kept");
    expect_retrieval_over();

    // A port that is neither a number nor a known service name fails the service lookup, with its
    // own message.
    c().http.httptxtServerPort->set_text("no-such-service");
    retrieve("http://127.0.0.1/vask.htm");
    EXPECT_EQ(status(), "Error The specified service name is invalid");
    expect_retrieval_over();
}

}  // namespace
}  // namespace vask::test
