// The friend lookup against real web servers on loopback addresses of their
// own: nginx serving status pages, and a scripted server that misbehaves in
// one way at a time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "kelu_fixture.h"
#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/scripted_http_server.h"
#include "support/temp_dir.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;
using namespace http_script;

// This time text goes into every status page, and the expected lines repeat it after Since.
constexpr const char* kTime = "3:04:06 PM Wednesday, December 9, 2026";

// Builds the marker lines STATUS, TIME, IP, USER and VERSION, each ended by CR LF, followed by a
// small HTML body naming the user.
std::string status_page(const std::string& status, const std::string& ip, const std::string& user = "joe") {
    return "<!STATUS=" + status + ">\r\n<!TIME=" + kTime + ">\r\n<!IP=" + ip + ">\r\n<!USER=" + user +
           ">\r\n<!VERSION=2.2>\r\n<HTML>\r\n<HEAD>\r\n</HEAD>\r\n<P>" + user + " is here\r\n</HTML>\r\n";
}

// The lines the lookup shows for an online page, with user, address and time, for an offline page,
// and for a page with no valid status.
const std::string kOnlineLine = std::string("joe is ONLINE   1.2.3.4  Since  ") + kTime;
const std::string kOfflineLine = std::string("joe is OFFLINE  Since  ") + kTime;
const std::string kNoStatusLine = "Error cannot find a valid ONLINE or OFFLINE Web Page..";

// Members used unqualified below, such as lookup, loop, desktop, chat and look_up, come from
// KeluTest.
class FriendLookupTest : public KeluTest {
protected:
    void SetUp() override {
        // Every test here needs both servers, so the test is skipped rather than failed when
        // either cannot run.
        if (!NginxServer::available() || !ScriptedHttpServer::available())
            GTEST_SKIP() << "web servers on port 80 need root, nginx and python3";
    }
    // Writes the file under www, creating the folders in its name, and starts one nginx over www
    // on first use; later calls add files that the same running server serves.
    void serve(const std::string& name, const std::string& content) {
        fs::create_directories((www / name).parent_path());
        std::ofstream(www / name, std::ios::binary) << content;
        if (!nginx) nginx = std::make_unique<NginxServer>(www.path());
    }
    // Runs fn from the loop once, after ms.
    void after(int ms, std::function<void()> fn) {
        // The id lives in a shared_ptr so that the callback, made before start_timer returns the
        // id, can read it when it fires and stop its own timer, which makes it run once.
        auto id = std::make_shared<EventLoop::Id>();
        *id = loop.start_timer(ms, [this, id, fn] {
            loop.stop_timer(*id);
            fn();
        });
    }

    TempDir www;
    std::unique_ptr<NginxServer> nginx;
};

TEST_F(FriendLookupTest, AnOnlineFriendIsShownAndTheAddressCopied) {
    serve("~joe/vask.htm", status_page("ONLINE", "1.2.3.4"));
    k.keluchkClipboard->set_value(1);
    look_up(nginx->url("/~joe/vask.htm"));
    EXPECT_EQ(status(), kOnlineLine);
    EXPECT_EQ(k.kelutxtSourceView->text(), status_page("ONLINE", "1.2.3.4"));
    EXPECT_EQ(desktop.clipboard, "1.2.3.4");
    // Exactly one clipboard clear is recorded besides the address put there.
    EXPECT_EQ(desktop.count("clipboard_clear"), 1);
    // The visible states of a lookup, in order; "Disconnect..." comes between
    // the last two when the server's close arrives while a read waits.
    std::erase(shown, "Disconnect...");
    std::vector<std::string> expected = {"Standby...", "Attempting to establish a connection...",
                                         "A connection was made...", "Reading document...", kOnlineLine};
    EXPECT_EQ(shown, expected);
    // Open Chat is not checked, so no chat is opened.
    EXPECT_TRUE(chat.opened.empty());
    EXPECT_FALSE(k.kelufraSetup->visible());
    expect_lookup_over();
}

TEST_F(FriendLookupTest, AnOfflineFriendPutsOfflineOnTheClipboard) {
    serve("vask.htm", status_page("OFFLINE", "127.0.0.1"));
    k.keluchkClipboard->set_value(1);
    k.keluchkChat->set_value(1);
    look_up(nginx->url("/vask.htm"));
    EXPECT_EQ(status(), kOfflineLine);
    EXPECT_EQ(desktop.clipboard, "OFFLINE");
    EXPECT_TRUE(chat.opened.empty());  // only an online friend is called
    expect_lookup_over();
}

TEST_F(FriendLookupTest, PagesWithoutAValidStatusCopyNothing) {
    // The status must be in capitals: Online is not taken for ONLINE.
    serve("mixed.htm", status_page("Online", "1.2.3.4"));
    k.keluchkClipboard->set_value(1);
    k.keluchkChat->set_value(1);
    look_up(nginx->url("/mixed.htm"));
    EXPECT_EQ(status(), kNoStatusLine);
    // A page that is not there: nginx answers with its bare error page.
    look_up(nginx->url("/missing.htm"));
    EXPECT_EQ(status(), kNoStatusLine);
    // nginx's error page is still shown in the source view, 404 and all.
    EXPECT_NE(k.kelutxtSourceView->text().find("404"), std::string::npos);
    // No clipboard call is made at all, although copying is checked.
    EXPECT_EQ(desktop.count("clipboard"), 0);
    EXPECT_TRUE(chat.opened.empty());
    expect_lookup_over();
}

TEST_F(FriendLookupTest, OpenChatIfOnlineCallsTheFriendFromTheChatPage) {
    serve("vask.htm", status_page("ONLINE", "1.2.3.4"));
    k.keluchkChat->set_value(1);
    look_up(nginx->url("/vask.htm"));
    EXPECT_EQ(status(), kOnlineLine);
    // Calling an online friend first selects the chat tab, and only once.
    ASSERT_EQ(shell.selected_tabs.size(), 1u);
    EXPECT_EQ(shell.selected_tabs[0], Tab::Chat);
    EXPECT_EQ(chat.opened, std::vector<std::string>{"1.2.3.4"});
    EXPECT_TRUE(desktop.message_boxes.empty());
    expect_lookup_over();

    // A chat still on from before: the user is told, nothing else starts.
    chat.still_connected = true;
    look_up(nginx->url("/vask.htm"));
    // The address still reaches chat a second time; what differs is the OK-only message box.
    EXPECT_EQ(chat.opened.size(), 2u);
    ASSERT_EQ(desktop.message_boxes.size(), 1u);
    EXPECT_EQ(desktop.message_boxes[0].text, "You are still connected, from a previous session ...");
    EXPECT_EQ(desktop.message_boxes[0].title, "Vask");
    EXPECT_EQ(desktop.message_boxes[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(status(), kOnlineLine);
    expect_lookup_over();
}

TEST_F(FriendLookupTest, TheRequestIsOneBareLine) {
    ScriptedHttpServer server({{request(), send(status_page("ONLINE", "1.2.3.4"))}});
    look_up(server.url("/~joe/vask.htm"));
    EXPECT_EQ(status(), kOnlineLine);
    std::optional<std::string> received = server.received(0);
    ASSERT_TRUE(received);
    // Just GET, the path and CR LF, with no HTTP version and no header lines: 4 + 14 + 2 = 20
    // bytes.
    EXPECT_EQ(*received, "GET /~joe/vask.htm\r\n");
    EXPECT_EQ(received->size(), 20u);
    // Blanks around the address are not part of it.
    look_up("  " + server.url("/a.htm") + "  ");
    ASSERT_TRUE(server.received(1));
    EXPECT_EQ(*server.received(1), "GET /a.htm\r\n");
}

TEST_F(FriendLookupTest, MarkersAreFoundAfterAStatusLineAndHeaders) {
    const std::string page = status_page("ONLINE", "1.2.3.4");
    const std::string headers = "HTTP/1.1 200 OK\r\nServer: test\r\nContent-Type: text/html\r\n"
                                "Content-Length: " + std::to_string(page.size()) + "\r\n\r\n";
    // The markers are searched in the whole reply, so a status line and headers ahead of the page
    // do not hide them.
    ScriptedHttpServer server({{request(), send(headers + page)}});
    look_up(server.url("/vask.htm"));
    EXPECT_EQ(status(), kOnlineLine);
}

TEST_F(FriendLookupTest, APageSentOneByteAtATimeArrivesWhole) {
    const std::string page = status_page("ONLINE", "1.2.3.4");
    ScriptedHttpServer server({{request(), send_bytewise(page)}});
    look_up(server.url("/vask.htm"));
    EXPECT_EQ(status(), kOnlineLine);
    // The many small reads are joined in order, so the source view holds the page exactly as sent.
    EXPECT_EQ(k.kelutxtSourceView->text(), page);
}

TEST_F(FriendLookupTest, AFloodIsReadUpToOneMebibyteAndWhatArrivedIsEvaluated) {
    // After the page the server keeps sending x; reading stops at kMaxPageBytes, and the markers
    // at the start still give the online line.
    ScriptedHttpServer server({{request(), send(status_page("ONLINE", "1.2.3.4")), flood("x")}});
    k.keluchkClipboard->set_value(1);
    look_up(server.url("/vask.htm"));
    EXPECT_EQ(k.kelutxtSourceView->text().size(), FriendLookup::kMaxPageBytes);
    EXPECT_EQ(status(), kOnlineLine);
    EXPECT_EQ(desktop.clipboard, "1.2.3.4");
    expect_lookup_over();
}

TEST_F(FriendLookupTest, AServerThatClosesAtOnceGivesTheErrorLine) {
    // An empty action list: the server takes the connection and does nothing with it, so nothing
    // is read.
    ScriptedHttpServer server({ScriptedHttpServer::Actions{}});  // no request read, no answer
    look_up(server.url("/vask.htm"));
    EXPECT_EQ(status(), kNoStatusLine);
    EXPECT_EQ(k.kelutxtSourceView->text(), "");
    expect_lookup_over();
}

TEST_F(FriendLookupTest, AResetAfterThePageEndsTheReadingWithWhatArrived) {
    // The reset comes 0.3 s after the page, and the page already read still gives the offline
    // line.
    ScriptedHttpServer server({{request(), send(status_page("OFFLINE", "127.0.0.1")), sleep(0.3), reset()}});
    look_up(server.url("/vask.htm"));
    EXPECT_EQ(status(), kOfflineLine);
    expect_lookup_over();
}

TEST_F(FriendLookupTest, CancelEndsAServerThatNeverClosesAndWhatArrivedIsStillRead) {
    ScriptedHttpServer server({{request(), send(status_page("ONLINE", "1.2.3.4")), hold()}});
    // While the read waits, Cancel is enabled and the button frame disabled; the click ends the
    // reading.
    after(300, [this] {
        EXPECT_TRUE(k.kelucmdAbort->enabled());
        EXPECT_FALSE(k.kelufraButtons->enabled());
        k.kelucmdAbort->click();
    });
    look_up(server.url("/vask.htm"));
    EXPECT_TRUE(shown_before_end("Cancel Connection..."));
    EXPECT_TRUE(shown_before_end("Idle..."));
    EXPECT_EQ(status(), kOnlineLine);  // the evaluation replaces "Idle..."
    expect_lookup_over();
    EXPECT_TRUE(server.received(0, 5000));  // the server saw the close
}

TEST_F(FriendLookupTest, LeavingThePageEndsTheReading) {
    ScriptedHttpServer server({{request(), send(status_page("ONLINE", "1.2.3.4")), hold()}});
    // Selecting another tab in the middle of a read ends it, and what arrived is evaluated.
    after(300, [this] { lookup.tab_selected(Tab::Alive); });
    look_up(server.url("/vask.htm"));
    EXPECT_EQ(status(), kOnlineLine);
    expect_lookup_over();
}

TEST_F(FriendLookupTest, UnusableAddressesShowTheSetupFrame) {
    struct Case {
        std::string address;
        std::string line;
    } cases[] = {
        {"http://", "A remote host name is required..."},
        {"host/a.htm", "A remote host name is required..."},
        {"   ", "A remote host name is required..."},
        {"http://host", "A path/HTM file must be specified..."},
        // A label of 64 letters cannot go into a DNS query: the resolver
        // fails without a packet leaving the machine.
        {"http://" + std::string(64, 'a') + ".invalid/vask.htm", "The specified HostName is unknown..."},
    };
    for (const Case& c : cases) {
        // Each case starts with setup hidden and captioned Show Setup, so the failure is seen
        // switching all three to the setup state.
        lookup.SetupMode = false;
        k.kelufraSetup->set_visible(false);
        k.kelucmdSetup->set_caption("Show Setup");
        look_up(c.address);
        EXPECT_EQ(status(), c.line) << c.address;
        EXPECT_TRUE(lookup.SetupMode) << c.address;
        EXPECT_TRUE(k.kelufraSetup->visible()) << c.address;
        EXPECT_EQ(k.kelucmdSetup->caption(), "Hide Setup") << c.address;
        expect_lookup_over();
    }
}

TEST_F(FriendLookupTest, ARejectedPortShowsTheSetupFrame) {
    // A port text that cannot be turned into a port gives the invalid-port line and opens setup,
    // like a bad address.
    k.kelutxtServerPort->set_text("no-such-service");
    look_up("http://127.0.0.1/vask.htm");
    EXPECT_EQ(status(), "The specified port number is invalid...");
    EXPECT_TRUE(k.kelufraSetup->visible());
    expect_lookup_over();
}

TEST_F(FriendLookupTest, ARefusedConnectionShowsTheErrorCode) {
    const std::string address = fresh_loopback_address(80);  // nothing listens on its port 80
    look_up("http://" + address + "/vask.htm");
    // 111 is ECONNREFUSED on Linux, what a connect to a port with no listener gets.
    EXPECT_EQ(status(), "Unable to connect to remote server, error 111");
    EXPECT_TRUE(shown_before_end("Cancel Connection..."));
    EXPECT_FALSE(k.kelufraSetup->visible());
    expect_lookup_over();
}

// A listener on port 80 whose queue is full: a connect to it stays pending.
class SaturatedListener {
public:
    // Binds port 80 with a backlog of 0 and makes up to 8 nonblocking connects. The first one not
    // writable within 300 ms shows the queue is full and leaves ok_ true. A failed bind or listen,
    // or 8 connects that all went through, leaves ok_ false.
    explicit SaturatedListener(const std::string& address) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(80);
        ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && ::listen(fd_, 0) == 0;
        for (int i = 0; ok_ && i < 8; ++i) {
            int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&where), sizeof where);
            // Every filler is kept open, pending or not, so the queue stays full until the
            // destructor closes them.
            fillers_.push_back(client);
            pollfd entry{client, POLLOUT, 0};
            if (::poll(&entry, 1, 300) != 1) return;  // this one hangs: the queue is full
        }
        ok_ = false;
    }
    ~SaturatedListener() {
        for (int fd : fillers_) ::close(fd);
        ::close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
    std::vector<int> fillers_;
};

TEST_F(FriendLookupTest, TheTimeLimitGivesUpAConnectionThatIsNotMade) {
    const std::string address = fresh_loopback_address(80);
    SaturatedListener listener(address);
    ASSERT_TRUE(listener.ok());
    // 300 ms ends the wait on the connect that stays pending; setup stays hidden because the
    // address itself was usable.
    lookup.set_time_limit_ms(300);
    look_up("http://" + address + "/vask.htm");
    EXPECT_EQ(status(), "The connection cannot be established...  Timeout ");
    EXPECT_TRUE(shown_before_end("Cancel Connection..."));
    EXPECT_FALSE(k.kelufraSetup->visible());
    expect_lookup_over();
}

TEST_F(FriendLookupTest, OnceConnectedTheTimeLimitDoesNotCutTheReading) {
    // The server answers 0.6 s after the request, three times the 200 ms limit, and the page still
    // arrives, so the limit covers only making the connection.
    ScriptedHttpServer server({{request(), sleep(0.6), send(status_page("ONLINE", "1.2.3.4"))}});
    lookup.set_time_limit_ms(200);
    look_up(server.url("/vask.htm"));
    EXPECT_EQ(status(), kOnlineLine);
    expect_lookup_over();
}

}  // namespace
}  // namespace vask::test
