// The FTP client against the scripted server: the exact bytes on the wire,
// the FTP log, the reply rules, and a table of server misbehaviours.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "publish/ftp_client.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/recorded_ftp_reports.h"
#include "support/temp_dir.h"
#include "desktop/poll_loop.h"
#include "net/socket.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;
using namespace ftp_script;
using Lines = std::vector<std::string>;
using namespace std::literals;

constexpr int kTestLimitMs = 10'000;  // no test should come near it
constexpr int kSilenceLimitMs = 300;  // for servers that keep silent

// Deterministic bytes from a linear congruential generator (state times 1103515245 plus 12345,
// seeded with 12345), each taken from bits 16 to 23 of the state; the same count always gives the
// same bytes, so sent and received files compare exactly and can hold NULs and line ends.
std::string some_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    unsigned state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 16);
    }
    return bytes;
}

// All sockets and the client share one poll loop; the client gets references to both sockets and
// the report recorder, so a test can inspect socket state and reports after each call.
class FtpScriptedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before the client or any folder exists, so a skipped test creates
        // nothing.
        if (!FtpServer::available(FtpServer::Kind::scripted)) GTEST_SKIP() << "needs python3 and root";
        ftp = std::make_unique<FtpClient>(loop, control, data, reports);
        ftp->set_time_limit(kTestLimitMs);
        fs::create_directory(root());
        fs::create_directory(local_dir());
    }
    // Each call starts a new scripted server over root() with the script as JSON; the assignment
    // destroys any earlier server object.
    void serve(const FtpScript& script = {}) { server = FtpServer::scripted(root(), script.json()); }
    bool connect_and_login() {
        // The && means the login is tried only when the connection was made.
        return ftp->FtpConnect(server->address()) && ftp->FtpLogin("bob", "secret");
    }
    fs::path root() const { return dir / "root"; }
    fs::path local_dir() const { return dir / "local"; }
    fs::path local(const std::string& name) const { return local_dir() / name; }
    std::string title() const { return reports.title; }
    std::string log_panel() const { return reports.log; }
    Socket& control_socket() { return control; }
    Socket& data_socket() { return data; }
    // A title no report of the client would set.
    void clear_title() { reports.title = "(no report)"; }

    // Declared first so it outlives everything that takes it; members are destroyed in reverse
    // order.
    PollLoop loop;
    Socket control{loop};
    Socket data{loop};
    RecordedFtpReports reports;
    TempDir dir;
    std::unique_ptr<FtpServer> server;
    // Declared last so the client, which holds references to the loop, both sockets and the
    // reports, is destroyed before all of them.
    std::unique_ptr<FtpClient> ftp;
};

// --- What goes over the wire ---

TEST_F(FtpScriptedTest, UploadSendsExactlyTheseCommandsAndNoQuit) {
    serve();
    write_bytes(local("page.htm"), "<html>online</html>");
    ASSERT_TRUE(connect_and_login());
    EXPECT_EQ(ftp->FtpPrintWorkingDirectory(), "/");
    ASSERT_TRUE(ftp->FtpStoreFile(local("page.htm").string(), "/page.htm", FtpType::binary)) << title();
    // The session ends without QUIT, so the server sees the connection simply close.
    control_socket().disconnect();
    // The server takes one connection after the other: once the second is
    // logged in, all the first one sent is in the log.
    ASSERT_TRUE(connect_and_login());

    // Eight lines: the six of the first session, then USER and PASS of the second.
    const Lines lines = server->received_lines();
    ASSERT_EQ(lines.size(), 8u) << server->log_text();
    EXPECT_EQ(lines[0], "USER bob\r\n");
    EXPECT_EQ(lines[1], "PASS secret\r\n");
    EXPECT_EQ(lines[2], "PWD\r\n");
    // PORT h1,h2,h3,h4,p1,p2: the address of the control connection's local side.
    unsigned h[4], p[2];
    // %2c takes the two characters after the last number and stores no terminator, so the zeroed
    // third byte ends the string; 7 matches mean the line ended in exactly two more characters.
    char end[3] = {};
    ASSERT_EQ(std::sscanf(lines[3].c_str(), "PORT %u,%u,%u,%u,%u,%u%2c", &h[0], &h[1], &h[2], &h[3], &p[0],
                          &p[1], end),
              7)
        << lines[3];
    EXPECT_EQ(std::string(end), "\r\n");
    EXPECT_EQ((std::vector<unsigned>{h[0], h[1], h[2], h[3]}), (std::vector<unsigned>{127, 0, 0, 1}));
    EXPECT_LT(p[0], 256u);
    EXPECT_LT(p[1], 256u);
    // p1 * 256 + p2 is the port the client listens on; PORT 127,0,0,1,195,80 would name port 195 *
    // 256 + 80 = 50000, and 0 would name no port at all.
    EXPECT_GT(p[0] * 256 + p[1], 0u);
    EXPECT_EQ(lines[4], "TYPE I\r\n");
    EXPECT_EQ(lines[5], "STOR /page.htm\r\n");
    EXPECT_EQ(lines[6], "USER bob\r\n");  // no QUIT before it
    EXPECT_EQ(server->connections(), 2);
    EXPECT_EQ(read_bytes(root() / "page.htm"), "<html>online</html>");
}

// A download sends no PWD, so PORT is at index 2 after USER and PASS.
TEST_F(FtpScriptedTest, DownloadSendsPortTypeRetr) {
    serve();
    write_bytes(root() / "remote.htm", "remote page");
    ASSERT_TRUE(connect_and_login());
    ASSERT_TRUE(ftp->FtpRetrieveFile("remote.htm", local("page.htm").string(), FtpType::binary)) << title();
    const Lines lines = server->received_lines();
    ASSERT_EQ(lines.size(), 5u) << server->log_text();
    EXPECT_EQ(lines[2].rfind("PORT ", 0), 0u);
    EXPECT_EQ(lines[3], "TYPE I\r\n");
    EXPECT_EQ(lines[4], "RETR remote.htm\r\n");
    EXPECT_EQ(read_bytes(local("page.htm")), "remote page");
}

TEST_F(FtpScriptedTest, TypeAForAnAsciiTransfer) {
    serve();
    write_bytes(local("page.htm"), "x");
    ASSERT_TRUE(connect_and_login());
    // The ascii type turns into "TYPE A", at index 3 after USER, PASS and PORT.
    ASSERT_TRUE(ftp->FtpStoreFile(local("page.htm").string(), "page.htm", FtpType::ascii));
    EXPECT_EQ(server->received_lines().at(3), "TYPE A\r\n");
}

TEST_F(FtpScriptedTest, TextGoesOverTheWireAsWindows1252) {
    // The PWD reply carries the single byte 0xE9 for é; the client returns it as UTF-8, and UTF-8
    // arguments go out as single bytes again.
    serve(FtpScript().reply("PWD", {send("257 \"/\xe9t\xe9\" is the current directory\r\n")}));
    write_bytes(local("page.htm"), "x");
    ASSERT_TRUE(ftp->FtpConnect(server->address()));
    ASSERT_TRUE(ftp->FtpLogin("J\u00fcrgen", "s\u00e9cret"));
    EXPECT_EQ(ftp->FtpPrintWorkingDirectory(), "/\u00e9t\u00e9");
    ASSERT_TRUE(ftp->FtpStoreFile(local("page.htm").string(), "/caf\u00e9.htm", FtpType::binary));
    const Lines lines = server->received_lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "USER J\xfcrgen\r\n");
    // The literal is split so the escape ends after e9; otherwise the following c would be read as
    // one more hex digit.
    EXPECT_EQ(lines[1], "PASS s\xe9" "cret\r\n");
    EXPECT_EQ(lines[5], "STOR /caf\xe9.htm\r\n");
}

TEST_F(FtpScriptedTest, CommandWithALineEndInsideIsNotSent) {
    serve();
    ASSERT_TRUE(ftp->FtpConnect(server->address()));
    // A CR LF inside the user name would carry a second command; the client sends nothing for it,
    // and the next login goes through because nothing was half sent.
    EXPECT_FALSE(ftp->FtpLogin("bob\r\nDELE index.htm", "secret"));
    EXPECT_TRUE(ftp->FtpLogin("bob", "secret"));  // the connection is still in step
    EXPECT_EQ(server->received_lines(), (Lines{"USER bob\r\n", "PASS secret\r\n"}));
}

// --- The FTP log in status panel 3 ---

TEST_F(FtpScriptedTest, LogShowsCommandsAndContinuationLinesButNeverThePassword) {
    // The greeting has a tab inside its last continuation line, which the log shows as a blank.
    serve(FtpScript().greeting({send("220-Welcome\r\n   to the test server\r\n  last\twords\r\n220 Ready\r\n")}));
    ASSERT_TRUE(ftp->FtpConnect(server->address()));
    EXPECT_EQ(log_panel(), "  last words");  // the last continuation line; the first line is not shown
    ASSERT_TRUE(ftp->FtpLogin("bob", "a rather long secret"));
    // The password shows as seven stars whatever its length; "a rather long secret" has 20
    // characters.
    EXPECT_EQ(log_panel(), "Password *******");
    ftp->FtpPrintWorkingDirectory();
    EXPECT_EQ(log_panel(), "PWD");
    // Masking also covers a raw PASS sent through FtpSendCommand, so no path shows the password in
    // the log.
    ASSERT_TRUE(ftp->FtpSendCommand("PASS x"));
    EXPECT_EQ(log_panel(), "Password *******");
    ASSERT_TRUE(ftp->FtpSendCommand("pass y"));  // only the upper-case command is hidden
    EXPECT_EQ(log_panel(), "pass y");
}

// --- Connecting and logging in ---

TEST_F(FtpScriptedTest, GreetingLinesRepeatingTheCodeAreReadBeforeUser) {
    // Each line repeats the code with a hyphen until "220 "; the client must read to that line, or
    // the leftovers would be taken as the reply to USER and PWD would read the wrong reply.
    serve(FtpScript().greeting({send("220-first\r\n220-second\r\n220 third\r\n")}));
    ASSERT_TRUE(ftp->FtpConnect(server->address()));
    ASSERT_TRUE(ftp->FtpLogin("bob", "secret")) << title();
    EXPECT_EQ(ftp->FtpPrintWorkingDirectory(), "/");
}

TEST_F(FtpScriptedTest, ConnectFailures) {
    clear_title();
    // An empty address fails before any attempt and sets no title.
    EXPECT_FALSE(ftp->FtpConnect(""));
    EXPECT_EQ(title(), "(no report)");

    EXPECT_FALSE(ftp->FtpConnect(fresh_loopback_address()));  // nobody listens there
    EXPECT_EQ(title(), "Error Unable to connect to remote host");

    // A 421 greeting refuses the session: the connection fails with no title of its own and the
    // control socket is closed.
    serve(FtpScript().greeting({send("421 Too many users\r\n")}));
    clear_title();
    EXPECT_FALSE(ftp->FtpConnect(server->address()));
    EXPECT_EQ(title(), "(no report)");
    EXPECT_FALSE(control_socket().connected());
}

// One login case: the server's script, the expected result, the exact lines the server must
// receive, and the expected title.
struct LoginCase {
    const char* name;
    FtpScript script;
    bool ok;
    Lines sent;
    const char* title;  // "" when nothing is reported
};

// Names the parameter in gtest output instead of a dump of its bytes.
void PrintTo(const LoginCase& row, std::ostream* out) { *out << row.name; }

class FtpLoginTest : public FtpScriptedTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(FtpLoginTest, Outcome) {
    const LoginCase& row = GetParam();
    serve(row.script);
    ASSERT_TRUE(ftp->FtpConnect(server->address()));
    clear_title();
    EXPECT_EQ(ftp->FtpLogin("bob", "secret"), row.ok);
    // An empty row title means the placeholder from clear_title must still be there.
    EXPECT_EQ(title(), *row.title ? row.title : "(no report)");
    if (row.ok) {
        // A PWD after a good login proves every line of the login replies was consumed, which
        // matters most for the 230 reply with surplus lines.
        EXPECT_EQ(ftp->FtpPrintWorkingDirectory(), "/");  // the next command reads its own reply
    }
    Lines sent = row.sent;
    // The PWD of a good login must then be the last line the server received.
    if (row.ok) sent.push_back("PWD\r\n");
    EXPECT_EQ(server->received_lines(), sent);
}

// A 230 to USER ends the login without PASS; a 530 to either command is one shared message; a
// close after USER is reported as a closed connection.
INSTANTIATE_TEST_SUITE_P(
    Replies, FtpLoginTest,
    ::testing::Values(
        LoginCase{"UserAnswered230", FtpScript().reply("USER", {send("230 Welcome\r\n")}), true,
                  {"USER bob\r\n"}, ""},
        LoginCase{"UserRefused", FtpScript().reply("USER", {send("530 Not allowed\r\n")}), false,
                  {"USER bob\r\n"}, "Error Invalid user name or Password"},
        LoginCase{"PasswordRefused", FtpScript().reply("PASS", {send("530 Login incorrect\r\n")}), false,
                  {"USER bob\r\n", "PASS secret\r\n"}, "Error Invalid user name or Password"},
        LoginCase{"LoggedInWithSurplusLines",
                  FtpScript().reply("PASS", {send("230-Welcome\r\n230-Enjoy\r\n230 Logged in\r\n")}), true,
                  {"USER bob\r\n", "PASS secret\r\n"}, ""},
        LoginCase{"ClosedAfterUser", FtpScript().reply("USER", {close()}), false, {"USER bob\r\n"},
                  "Error Remote host closed the connection"}),
    [](const auto& info) { return std::string(info.param.name); });

// A PWD reply and the directory FtpPrintWorkingDirectory must return for it.
struct DirectoryCase {
    const char* name;
    const char* reply;
    const char* directory;
};

void PrintTo(const DirectoryCase& row, std::ostream* out) { *out << row.name; }

class FtpDirectoryTest : public FtpScriptedTest, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(FtpDirectoryTest, PrintWorkingDirectory) {
    serve(FtpScript().reply("PWD", {send(GetParam().reply)}));
    ASSERT_TRUE(connect_and_login());
    EXPECT_EQ(ftp->FtpPrintWorkingDirectory(), GetParam().directory);
}

// The rows pin the parsing: from a 257 line the client takes the text after the first quote up to
// the first blank and drops its last character, so "/www/site" then a quote gives /www/site, "/my
// site" gives /m, and no blank gives nothing; another code gives the text after the code, and a
// multi-line reply uses its last line.
INSTANTIATE_TEST_SUITE_P(
    Replies, FtpDirectoryTest,
    ::testing::Values(DirectoryCase{"Quoted", "257 \"/www/site\" is the current directory\r\n", "/www/site"},
                      DirectoryCase{"BlankInName", "257 \"/my site\" is current\r\n", "/m"},
                      DirectoryCase{"NoBlank", "257 \"/www\"\r\n", ""},
                      DirectoryCase{"OtherCodeGivesItsText", "550 Not allowed here\r\n", "Not allowed here"},
                      DirectoryCase{"MultiLine", "257-\"/ignored\" a\r\n more\r\n257 \"/www\" is it\r\n",
                                    "/www"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Data connections ---

TEST_F(FtpScriptedTest, RefusedPortOrTypeStopsBeforeTheTransfer) {
    // Each verb is refused in turn with a fresh server; either refusal must stop both transfers
    // before STOR or RETR, with no listening data socket and no local copy.
    for (const char* verb : {"PORT", "TYPE"}) {
        SCOPED_TRACE(verb);
        serve(FtpScript().reply(verb, {send(std::string(verb) == "PORT" ? "500 No\r\n" : "504 No\r\n")}));
        write_bytes(local("page.htm"), "x");
        ASSERT_TRUE(connect_and_login());
        EXPECT_FALSE(ftp->FtpStoreFile(local("page.htm").string(), "page.htm", FtpType::binary));
        EXPECT_FALSE(ftp->FtpRetrieveFile("page.htm", local("copy.htm").string(), FtpType::binary));
        EXPECT_FALSE(data_socket().listening());
        for (const std::string& line : server->received_lines()) {
            EXPECT_NE(line.rfind("STOR", 0), 0u);
            EXPECT_NE(line.rfind("RETR", 0), 0u);
        }
        EXPECT_FALSE(fs::exists(local("copy.htm")));
        // The session and the server end so the next verb starts from a clean connection.
        control_socket().disconnect();
        server.reset();
    }
}

TEST_F(FtpScriptedTest, RefusedTransferLeavesNoListeningSocketBehind) {
    // Each verb is refused on its first use and served normally on its second, as the script's
    // replies for one verb are used in order.
    serve(FtpScript()
              .reply("RETR", {send("550 No such file\r\n")})
              .reply("RETR", {retr()})
              .reply("STOR", {send("550 Permission denied\r\n")})
              .reply("STOR", {stor()}));
    write_bytes(root() / "remote.htm", "remote");
    write_bytes(local("page.htm"), "local");
    ASSERT_TRUE(connect_and_login());
    clear_title();
    EXPECT_FALSE(ftp->FtpRetrieveFile("remote.htm", local("copy.htm").string(), FtpType::binary));
    EXPECT_FALSE(data_socket().listening());
    EXPECT_FALSE(ftp->FtpStoreFile(local("page.htm").string(), "page.htm", FtpType::binary));
    EXPECT_FALSE(data_socket().listening());
    EXPECT_EQ(title(), "(no report)");  // a refusal is the caller's to report
    EXPECT_FALSE(fs::exists(local("copy.htm")));

    // The second attempts succeed only if each refusal left the control connection in step.
    EXPECT_TRUE(ftp->FtpRetrieveFile("remote.htm", local("copy.htm").string(), FtpType::binary)) << title();
    EXPECT_TRUE(ftp->FtpStoreFile(local("page.htm").string(), "page.htm", FtpType::binary)) << title();
    EXPECT_EQ(read_bytes(local("copy.htm")), "remote");
    EXPECT_EQ(read_bytes(root() / "page.htm"), "local");
}

// The data socket is left first listening, then connected to an unrelated peer; each following
// transfer must still succeed.
TEST_F(FtpScriptedTest, DataSocketLeftOpenDoesNotStopTheNextTransfer) {
    serve();
    write_bytes(local("page.htm"), "local");
    ASSERT_TRUE(connect_and_login());
    Socket& stale = data_socket();
    // Local port 0 lets the system choose a free port.
    stale.set_bind_address("0.0.0.0");
    stale.set_local_port(0);
    ASSERT_EQ(stale.listen(), 0);  // as a transfer that failed early would leave it
    EXPECT_TRUE(ftp->FtpStoreFile(local("page.htm").string(), "page.htm", FtpType::binary)) << title();

    // The peer exists only to give the stale socket something to connect to.
    Socket peer(loop);
    peer.set_bind_address("127.0.0.1");
    ASSERT_EQ(peer.listen(), 0);
    ASSERT_EQ(stale.connect("127.0.0.1", peer.local_port()), 0);  // or a connection still open
    EXPECT_TRUE(ftp->FtpRetrieveFile("page.htm", local("copy.htm").string(), FtpType::binary)) << title();
    EXPECT_EQ(read_bytes(local("copy.htm")), "local");
}

// What the scripted server's log says of the stranger, once the stranger's
// connection has ended (or could not be made).
std::string stranger_outcome(const FtpServer& server) {
    // Polls the log every 10 ms for up to 5 s and returns the first stranger line up to its line
    // end, for example "STRANGER received 0 bytes"; a last line with no line feed is returned
    // whole.
    for (int waited = 0; waited < 5000; waited += 10) {
        const std::string log = server.log_text();
        for (const char* end : {"STRANGER refused", "STRANGER received "}) {
            const std::size_t at = log.find(end);
            if (at != std::string::npos) return log.substr(at, log.find('\n', at) - at);
        }
        usleep(10'000);
    }
    return "(no stranger)";
}

TEST_F(FtpScriptedTest, OnlyTheServerGetsTheDataConnection) {
    // The stranger is at the data port before the server, from an address
    // of its own, or at the same port of another local address.
    const std::string elsewhere = fresh_loopback_address();
    struct Case {
        const char* what;
        std::string stranger;
        const char* outcome;
    } cases[] = {
        {"connects first", stranger(elsewhere, "forged page"), "STRANGER received 0 bytes"},
        {"a local program connects first", stranger("127.0.0.1", ""), "STRANGER received 0 bytes"},
        {"at another local address", stranger("", "forged page", fresh_loopback_address()), "STRANGER refused"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        serve(FtpScript().reply("RETR", {row.stranger, retr()}));
        write_bytes(root() / "remote.htm", "the real page");
        // 10,000 bytes, so an upload that went to the stranger would show a count above zero.
        write_bytes(local("page.htm"), some_bytes(10'000));
        ASSERT_TRUE(connect_and_login());
        // A download the stranger would feed, an upload it would receive.
        EXPECT_TRUE(ftp->FtpRetrieveFile("remote.htm", local("copy.htm").string(), FtpType::binary)) << title();
        EXPECT_EQ(read_bytes(local("copy.htm")), "the real page");
        EXPECT_EQ(stranger_outcome(*server), row.outcome);
        control_socket().disconnect();
        server.reset();

        serve(FtpScript().reply("STOR", {row.stranger, stor()}));
        ASSERT_TRUE(connect_and_login());
        EXPECT_TRUE(ftp->FtpStoreFile(local("page.htm").string(), "page.htm", FtpType::binary)) << title();
        // EXPECT_TRUE on == keeps 10,000 raw bytes out of any failure message.
        EXPECT_TRUE(read_bytes(root() / "page.htm") == read_bytes(local("page.htm")));
        EXPECT_EQ(stranger_outcome(*server), row.outcome);
        control_socket().disconnect();
        server.reset();
    }
}

TEST_F(FtpScriptedTest, LocalFileErrorAfterTheDataConnectionLeavesNoReplyBehind) {
    serve();
    write_bytes(root() / "remote.htm", some_bytes(100'000));
    ASSERT_TRUE(connect_and_login());
    // The local folder does not exist, so the local file fails after RETR was sent; the client
    // must still read the server's end reply.
    EXPECT_FALSE(ftp->FtpRetrieveFile("remote.htm", (local_dir() / "missing" / "page.htm").string(), FtpType::binary));
    EXPECT_EQ(title(), "Error No such file or directory");
    EXPECT_EQ(ftp->FtpPrintWorkingDirectory(), "/");  // not the reply to the abandoned RETR
    // No partial or temporary file is left in the local folder.
    EXPECT_TRUE(fs::is_empty(local_dir()));
}

// --- The local file of a download ---

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted so the comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

fs::perms permissions_of(const fs::path& path) { return fs::status(path).permissions(); }

// The download goes into a new file that takes the old one's place only once
// the server has confirmed the transfer.
TEST_F(FtpScriptedTest, AFailedDownloadLeavesTheLocalFileAsItWas) {
    struct Case {
        const char* what;
        FtpScript script;
        const char* title;
        bool silent = false;
    };
    // Each case fails at a different point after RETR: the data is cut, a 451 refuses it after all
    // the data, no data arrives at all, or all the data arrives but no final reply.
    const Case cases[] = {
        {"cut in the middle", FtpScript().reply("RETR", {send("150 Sending\r\n"), connect(), data_bytes(5000), close()}),
         "Error Remote host closed the connection"},
        {"refused at the end", FtpScript().reply("RETR", {retr("150 Sending\r\n", "451 Local error\r\n")}),
         "(no report)"},
        {"data connection silent", FtpScript().reply("RETR", {send("150 Sending\r\n"), connect()}),
         "Error Unable to read data from remote host", true},
        {"all the data but no final reply",
         FtpScript().reply("RETR", {send("150 Sending\r\n"), connect(), ftp_script::data("new page"), data_close(), close()}),
         "Error Remote host closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve(c.script);
        write_bytes(root() / "remote.htm", some_bytes(100'000));
        write_bytes(local("page.htm"), "old page\r\n");
        // Unusual permission bits, so the test can tell if a failed download put a new file in the
        // old one's place.
        fs::permissions(local("page.htm"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // Only the silent case waits out a limit, cut to 300 ms.
        ftp->set_time_limit(c.silent ? kSilenceLimitMs : kTestLimitMs);
        ASSERT_TRUE(connect_and_login());
        clear_title();
        EXPECT_FALSE(ftp->FtpRetrieveFile("remote.htm", local("page.htm").string(), FtpType::binary));
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(read_bytes(local("page.htm")), "old page\r\n");
        EXPECT_EQ(permissions_of(local("page.htm")),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(names_in(local_dir()), (Lines{"page.htm"})) << "no temporary file left behind";
        control_socket().disconnect();
        server.reset();
    }
}

// The old content is longer than the new, so any leftover tail would show; the link must still be
// a link and the file it points to keeps its bits.
TEST_F(FtpScriptedTest, ADownloadKeepsThePermissionBitsAndReplacesTheFileALinkPointsTo) {
    serve();
    write_bytes(root() / "remote.htm", "new page");
    write_bytes(local("real.htm"), "old, and longer than the new page");
    const fs::perms bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(local("real.htm"), bits);
    fs::create_symlink("real.htm", local("page.htm"));
    ASSERT_TRUE(connect_and_login());
    ASSERT_TRUE(ftp->FtpRetrieveFile("remote.htm", local("page.htm").string(), FtpType::binary)) << title();
    EXPECT_TRUE(fs::is_symlink(local("page.htm")));
    EXPECT_EQ(read_bytes(local("real.htm")), "new page");
    EXPECT_EQ(permissions_of(local("real.htm")), bits);
    EXPECT_EQ(names_in(local_dir()), (Lines{"page.htm", "real.htm"}));
}

TEST_F(FtpScriptedTest, ADownloadThatCannotTakeTheLocalFilesPlaceSaysWhyAndChangesNothing) {
    serve();
    write_bytes(root() / "remote.htm", some_bytes(10'000));
    fs::create_directory(local("folder.htm"));
    write_bytes(local("read-only.htm"), "keep me");
    fs::permissions(local("read-only.htm"), fs::perms::owner_read | fs::perms::group_read);
    // A FIFO with mode 0600 as the download target; its creation must succeed or the case is
    // meaningless.
    ASSERT_EQ(::mkfifo(local("pipe.htm").c_str(), 0600), 0);
    ASSERT_TRUE(connect_and_login());
    // A directory, a read-only file and a FIFO each refuse the new content; the title names the
    // reason and the next PWD proves the abandoned transfer's reply was read.
    const std::pair<const char*, const char*> cases[] = {
        {"folder.htm", "Error Is a directory"},
        {"read-only.htm", "Error Permission denied"},  // refused even where the process could write it
        {"pipe.htm", "Error Invalid argument"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        clear_title();
        EXPECT_FALSE(ftp->FtpRetrieveFile("remote.htm", local(name).string(), FtpType::binary));
        EXPECT_EQ(title(), message);
        EXPECT_EQ(ftp->FtpPrintWorkingDirectory(), "/");  // the abandoned transfer's reply was read
    }
    EXPECT_EQ(read_bytes(local("read-only.htm")), "keep me");
    EXPECT_TRUE(fs::is_directory(local("folder.htm")));
    // None of the three targets was changed and no temporary file was left.
    EXPECT_TRUE(fs::is_fifo(local("pipe.htm")));
    EXPECT_EQ(names_in(local_dir()), (Lines{"folder.htm", "pipe.htm", "read-only.htm"}));
}

TEST_F(FtpScriptedTest, UploadOfAFileThatCannotBeReadSendsNothing) {
    serve();
    fs::create_directory(local("folder"));
    ASSERT_TRUE(connect_and_login());
    // Reading the local file fails before any command, so the server sees only the login.
    EXPECT_FALSE(ftp->FtpStoreFile(local("missing.htm").string(), "page.htm", FtpType::binary));
    EXPECT_EQ(title(), "Error No such file or directory");
    EXPECT_FALSE(ftp->FtpStoreFile(local("folder").string(), "page.htm", FtpType::binary));
    EXPECT_EQ(title(), "Error Is a directory");
    EXPECT_EQ(server->received_lines(), (Lines{"USER bob\r\n", "PASS secret\r\n"}));
    EXPECT_FALSE(fs::exists(root() / "page.htm"));
}

TEST_F(FtpScriptedTest, EmptyNamesFailWithoutAReport) {
    serve();
    ASSERT_TRUE(connect_and_login());
    clear_title();
    // Each empty name, remote or local, fails before any command and sets no title.
    EXPECT_FALSE(ftp->FtpRetrieveFile("", local("page.htm").string(), FtpType::binary));
    EXPECT_FALSE(ftp->FtpRetrieveFile("remote.htm", "", FtpType::binary));
    EXPECT_FALSE(ftp->FtpStoreFile("", "remote.htm", FtpType::binary));
    EXPECT_FALSE(ftp->FtpStoreFile(local("page.htm").string(), "", FtpType::binary));
    EXPECT_EQ(title(), "(no report)");
    // Two lines, USER and PASS, so none of the four calls reached the server.
    EXPECT_EQ(server->received_lines().size(), 2u);
}

// --- Server misbehaviour ---

enum class Step { connect, login, retrieve, store };

// One misbehaving server: its script, the step that meets it, the expected result and title, and
// whether the client must wait out its time limit.
struct Misbehaviour {
    const char* name;
    FtpScript script;
    Step step;  // the operation that meets it; the ones before it must succeed
    bool ok;
    const char* title;  // "" when nothing is reported
    bool silent = false;  // the client waits for its time limit
};

// 4 MiB, far more than a single write, so a close or reset on the server's side meets the client
// while it is still sending.
constexpr std::size_t kUploadSize = 4 * 1024 * 1024;

void PrintTo(const Misbehaviour& row, std::ostream* out) { *out << row.name; }

class FtpMisbehaviourTest : public FtpScriptedTest, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(FtpMisbehaviourTest, ClearReportAndNothingWorse) {
    const Misbehaviour& row = GetParam();
    serve(row.script);
    if (row.silent) ftp->set_time_limit(kSilenceLimitMs);
    write_bytes(root() / "remote.htm", some_bytes(10'000));
    write_bytes(local("upload.htm"), some_bytes(kUploadSize));
    // The window keeps running while the client waits.
    int ticks = 0;
    // The timer ticks every 10 ms; a silent case must count at least one tick, which shows the
    // client kept the loop running while it waited.
    const EventLoop::Id timer = loop.start_timer(10, [&] { ++ticks; });

    bool ok = false;
    // Only the step under test runs after clear_title; the steps before it are asserted to
    // succeed, so their reports are not mixed in.
    if (row.step == Step::connect) {
        clear_title();
        ok = ftp->FtpConnect(server->address());
    } else {
        ASSERT_TRUE(ftp->FtpConnect(server->address())) << title();
        if (row.step == Step::login) {
            clear_title();
            ok = ftp->FtpLogin("bob", "secret");
        } else {
            ASSERT_TRUE(ftp->FtpLogin("bob", "secret")) << title();
            clear_title();
            ok = row.step == Step::retrieve
                     ? ftp->FtpRetrieveFile("remote.htm", local("page.htm").string(), FtpType::binary)
                     : ftp->FtpStoreFile(local("upload.htm").string(), "upload.htm", FtpType::binary);
        }
    }
    loop.stop_timer(timer);

    EXPECT_EQ(ok, row.ok);
    // Row titles leave out the "Error " prefix every report carries.
    EXPECT_EQ(title(), *row.title ? std::string("Error ") + row.title : "(no report)");
    // Whatever the server did, the data socket is neither listening nor connected afterwards.
    EXPECT_FALSE(data_socket().listening());
    EXPECT_FALSE(data_socket().connected());
    if (row.silent) {
        EXPECT_GT(ticks, 0);
    }
    // Nothing but the chosen local files.
    for (const auto& entry : fs::directory_iterator(local_dir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "page.htm" || name == "upload.htm") << name;
    }
}

const std::string kLong(3000, 'x');  // longer than the control buffer too

// Long lines with a code are cut and still read, lines without a code are invalid, bytes after a
// valid code are accepted, and endless or 10 MiB replies hit the length bound; a close at any
// point is reported as such; silence meets the time limit; a 226 after a reset does not make the
// upload good, a second data connection does not displace the first, and a 550 after 150 means the
// data connection was not opened.
INSTANTIATE_TEST_SUITE_P(
    Server, FtpMisbehaviourTest,
    ::testing::Values(
        // Reply lines.
        Misbehaviour{"LongReplyLineIsCutNotMisread",
                     FtpScript().reply("USER", {send("331 " + kLong + "\r\n")}), Step::login, true, ""},
        Misbehaviour{"LongLineWithoutCode", FtpScript().reply("USER", {send(std::string(600, 'y') + "\r\n")}),
                     Step::login, false, "Invalid reply from remote host"},
        Misbehaviour{"LineWithoutCode", FtpScript().reply("USER", {send("Hello there\r\n")}), Step::login,
                     false, "Invalid reply from remote host"},
        Misbehaviour{"BinaryGreeting", FtpScript().greeting({send("\x00\xff\x80\x01\x02\r\n"s)}),
                     Step::connect, false, "Invalid reply from remote host"},
        Misbehaviour{"BinaryBytesInTheText",
                     FtpScript().greeting({send("220 \x00\x01\xff\xfe ready\r\n"s)}),
                     Step::connect, true, ""},
        Misbehaviour{"EndlessContinuation", FtpScript().greeting({send("220-Welcome\r\n"), flood(" more\r\n")}),
                     Step::connect, false, "Reply from remote host is too long"},
        Misbehaviour{"EndlessLine", FtpScript().greeting({flood("220")}), Step::connect, false,
                     "Reply from remote host is too long"},
        // The connection closed.
        Misbehaviour{"CloseBeforeGreeting", FtpScript().greeting({close()}), Step::connect, false,
                     "Remote host closed the connection"},
        Misbehaviour{"CloseMidReply", FtpScript().greeting({send("220-Welcome\r\n"), close()}), Step::connect,
                     false, "Remote host closed the connection"},
        Misbehaviour{"CloseMidLine", FtpScript().greeting({send("220 Wel"), close()}), Step::connect, false,
                     "Remote host closed the connection"},
        Misbehaviour{"CloseMidDownload",
                     FtpScript().reply("RETR", {send("150 Sending\r\n"), connect(), data_bytes(5000), close()}),
                     Step::retrieve, false, "Remote host closed the connection"},
        Misbehaviour{"CloseMidUpload", FtpScript().reply("STOR", {send("150 Go ahead\r\n"), connect(), close()}),
                     Step::store, false, "Unable to send data to remote server"},
        // Silence: the time limit.
        Misbehaviour{"SilentGreeting", FtpScript().greeting({}), Step::connect, false,
                     "Remote host did not answer in time", true},
        Misbehaviour{"SilentAfterRetr", FtpScript().reply("RETR", {}), Step::retrieve, false,
                     "Remote host did not answer in time", true},
        Misbehaviour{"SilentDataConnection", FtpScript().reply("RETR", {send("150 Sending\r\n"), connect()}),
                     Step::retrieve, false, "Unable to read data from remote host", true},
        Misbehaviour{"NoDataConnectionAtAll", FtpScript().reply("STOR", {send("150 Go ahead\r\n")}), Step::store,
                     false, "Remote host did not open the data connection", true},
        Misbehaviour{"DataConnectionFailedOnTheServer",
                     FtpScript().reply("RETR", {send("150 Sending\r\n425 Cannot open data connection\r\n")}),
                     Step::retrieve, false, "Remote host did not open the data connection"},
        Misbehaviour{"PreliminaryReplyWithSurplusLines",
                     FtpScript().reply("RETR", {send("150-Opening\r\n150-still\r\n150 Opening\r\n"), sleep(0.2),
                                                connect(), data("page"), data_close(),
                                                send("226 Transfer complete\r\n")}),
                     Step::retrieve, true, ""},
        // Replies to the transfer.
        Misbehaviour{"Retr125", FtpScript().reply("RETR", {retr("125 Data connection already open\r\n")}),
                     Step::retrieve, true, ""},
        Misbehaviour{"Stor125", FtpScript().reply("STOR", {stor("125 Data connection already open\r\n")}),
                     Step::store, true, ""},
        Misbehaviour{"Stor550", FtpScript().reply("STOR", {send("550 Permission denied\r\n")}), Step::store,
                     false, ""},
        Misbehaviour{"Retr550", FtpScript().reply("RETR", {send("550 No such file\r\n")}), Step::retrieve,
                     false, ""},
        // The probe's hostile servers.
        Misbehaviour{"OneBytePerPacket",
                     FtpScript()
                         .greeting({trickle("220-Welcome\r\n to the server\r\n220 Ready\r\n")})
                         .reply("USER", {trickle("331 Password required\r\n")}),
                     Step::login, true, ""},
        Misbehaviour{"TenMegabyteLine", FtpScript().greeting({send("220 " + std::string(10 << 20, 'x') + "\r\n")}),
                     Step::connect, false, "Reply from remote host is too long"},
        Misbehaviour{"DataConnectionOpenedTwice",
                     FtpScript().reply("RETR", {send("150 Sending\r\n"), connect(), stranger("", "second"),
                                                data("page"), data_close(), send("226 Transfer complete\r\n")}),
                     Step::retrieve, true, ""},
        Misbehaviour{"ResetMidStorThenFalse226",
                     FtpScript().reply("STOR", {send("150 Go ahead\r\n"), connect(), data_reset(),
                                                send("226 Transfer complete\r\n")}),
                     Step::store, false, "Unable to send data to remote server"},
        Misbehaviour{"PreliminaryThenRefusalThenJunk",
                     FtpScript().reply("RETR", {send("150 Opening\r\n550 Failed\r\n\x00\xff\xfejunk\r\n"s)}),
                     Step::retrieve, false, "Remote host did not open the data connection"},
        Misbehaviour{"StoreRefusedAtTheEnd",
                     FtpScript().reply("STOR", {stor("150 Go ahead\r\n", "552 Quota exceeded\r\n")}), Step::store,
                     false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Passive mode: we connect to the server ---

// The commands after the login, without line ends.
Lines commands_after_login(const FtpServer& server) {
    // Drops USER and PASS; the min keeps the erase in range when fewer than two commands arrived.
    Lines commands = server.commands();
    commands.erase(commands.begin(), commands.begin() + std::min<std::size_t>(2, commands.size()));
    return commands;
}

TEST_F(FtpScriptedTest, PassiveTransfersSendEpsvAndNoPortAndLogIt) {
    serve();
    write_bytes(local("page.htm"), some_bytes(100'000));
    write_bytes(root() / "remote.htm", "remote page");
    ASSERT_TRUE(connect_and_login());
    ASSERT_TRUE(ftp->FtpStoreFile(local("page.htm").string(), "/page.htm", FtpType::binary, FtpMode::passive))
        << title();
    EXPECT_TRUE(read_bytes(root() / "page.htm") == read_bytes(local("page.htm")));
    ASSERT_TRUE(ftp->FtpRetrieveFile("remote.htm", local("copy.htm").string(), FtpType::ascii, FtpMode::passive))
        << title();
    EXPECT_EQ(read_bytes(local("copy.htm")), "remote page");
    // Passive transfers leave no data connection open.
    EXPECT_FALSE(data_socket().connected());

    // EPSV takes PORT's place before each TYPE, and no PASV follows when EPSV works.
    const Lines lines = server->received_lines();
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()),
              (Lines{"EPSV\r\n", "TYPE I\r\n", "STOR /page.htm\r\n", "EPSV\r\n", "TYPE A\r\n",
                     "RETR remote.htm\r\n"}));
    // Panel 3 shows EPSV as it shows every command.
    EXPECT_EQ(Lines(reports.logged.end() - 6, reports.logged.end()),
              (Lines{"EPSV", "TYPE I", "STOR /page.htm", "EPSV", "TYPE A", "RETR remote.htm"}));
    // Both data connections came from the local side of the control connection.
    const std::string from = "PASSIVE ACCEPTED FROM " + control_socket().local_address() + "\n";
    const std::string log = server->log_text();
    EXPECT_NE(log.find(from), std::string::npos) << log;
    EXPECT_NE(log.find(from, log.find(from) + 1), std::string::npos) << log;
}

struct PassiveCase {
    const char* name;
    FtpScript script;
    bool ok;
    Lines sent;         // the commands after the login, STOR or RETR left out
    bool transfer;      // STOR or RETR was sent
    const char* title;  // "" when nothing is reported
    bool silent = false;  // the client waits for its time limit
};

void PrintTo(const PassiveCase& row, std::ostream* out) { *out << row.name; }

class FtpPassiveTest : public FtpScriptedTest, public ::testing::WithParamInterface<PassiveCase> {};

// An upload and a download each meet the server's answer.
TEST_P(FtpPassiveTest, Outcome) {
    const PassiveCase& row = GetParam();
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        serve(row.script);
        write_bytes(root() / "page.htm", "the server's page");
        write_bytes(local("upload.htm"), some_bytes(200'000));
        // The download target is removed so a failed download can be checked by its absence.
        fs::remove(local("page.htm"));
        ftp->set_time_limit(row.silent ? kSilenceLimitMs : kTestLimitMs);
        ASSERT_TRUE(connect_and_login());
        clear_title();
        int ticks = 0;
        // Ticks show the loop kept running during a silent case; the elapsed time bounds how long
        // it waited.
        const EventLoop::Id timer = loop.start_timer(10, [&] { ++ticks; });
        const auto start = std::chrono::steady_clock::now();
        const FtpMode mode = FtpMode::passive;
        const std::string page = local("page.htm").string(), upload_file = local("upload.htm").string();
        const bool ok = upload ? ftp->FtpStoreFile(upload_file, "page.htm", FtpType::binary, mode)
                               : ftp->FtpRetrieveFile("page.htm", page, FtpType::binary, mode);
        const auto took = std::chrono::steady_clock::now() - start;
        loop.stop_timer(timer);

        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(title(), *row.title ? std::string("Error ") + row.title : "(no report)");
        Lines sent = row.sent;
        // The transfer command, when it was sent, must be the last command received.
        if (row.transfer) sent.push_back(upload ? "STOR page.htm" : "RETR page.htm");
        EXPECT_EQ(commands_after_login(*server), sent) << server->log_text();
        EXPECT_FALSE(data_socket().connected());
        EXPECT_FALSE(data_socket().listening());
        if (row.ok) {
            EXPECT_TRUE(upload ? read_bytes(root() / "page.htm") == read_bytes(local("upload.htm"))
                               : read_bytes(local("page.htm")) == "the server's page");
        } else {
            // On failure neither the server's page nor the local target changed.
            EXPECT_EQ(read_bytes(root() / "page.htm"), "the server's page");
            EXPECT_FALSE(fs::exists(local("page.htm")));
        }
        if (row.silent) {
            EXPECT_GT(ticks, 0);  // the window ran while the client waited
            EXPECT_LT(took, 5s);  // the time limit, with a wide margin
        }
        control_socket().disconnect();
        server.reset();
    }
}

// A 227 reply naming a loopback address the server is not on: a client that
// went there would find nobody.
std::string pasv_naming_elsewhere() {
    std::string address = fresh_loopback_address();
    std::replace(address.begin(), address.end(), '.', ',');
    return "227 Entering Passive Mode (" + address + ",{p1},{p2})\r\n";
}

// A 5xx to EPSV falls back to PASV, a 4xx does not; a PASV naming another address is still served
// from the server; a 229 without a port, a number of 300 or only five numbers give the
// invalid-reply title; a port where nothing listens fails without a title, while one that never
// accepts waits out the limit without a title.
INSTANTIATE_TEST_SUITE_P(
    Server, FtpPassiveTest,
    ::testing::Values(
        PassiveCase{"Epsv", FtpScript(), true, {"EPSV", "TYPE I"}, true, ""},
        PassiveCase{"EpsvRefusedSoPasvFollows",
                    FtpScript().reply("EPSV", {send("500 EPSV not understood\r\n")}), true,
                    {"EPSV", "PASV", "TYPE I"}, true, ""},
        PassiveCase{"PasvNamingAnotherAddressStillGoesToTheServer",
                    FtpScript()
                        .reply("EPSV", {send("502 Not implemented\r\n")})
                        .reply("PASV", {passive(pasv_naming_elsewhere())}),
                    true, {"EPSV", "PASV", "TYPE I"}, true, ""},
        PassiveCase{"PasvWithoutParentheses",
                    FtpScript()
                        .reply("EPSV", {send("500 No\r\n")})
                        .reply("PASV", {passive("227 Entering Passive Mode {h},{p1},{p2}\r\n")}),
                    true, {"EPSV", "PASV", "TYPE I"}, true, ""},
        PassiveCase{"PreliminaryReply125",
                    FtpScript()
                        .reply("RETR", {retr("125 Data connection already open\r\n")})
                        .reply("STOR", {stor("125 Data connection already open\r\n")}),
                    true, {"EPSV", "TYPE I"}, true, ""},
        PassiveCase{"EpsvAndPasvRefused",
                    FtpScript()
                        .reply("EPSV", {send("500 No\r\n")})
                        .reply("PASV", {send("502 Not implemented\r\n")}),
                    false, {"EPSV", "PASV"}, false, ""},
        PassiveCase{"EpsvFailedWith4xxIsNoReasonForPasv",
                    FtpScript().reply("EPSV", {send("425 Cannot open passive connection\r\n")}), false,
                    {"EPSV"}, false, ""},
        PassiveCase{"Epsv229WithoutPort",
                    FtpScript().reply("EPSV", {send("229 Entering Extended Passive Mode\r\n")}), false,
                    {"EPSV"}, false, "Invalid passive mode reply from remote host"},
        PassiveCase{"Pasv227WithANumberOutOfRange",
                    FtpScript()
                        .reply("EPSV", {send("500 No\r\n")})
                        .reply("PASV", {send("227 Entering Passive Mode (127,0,0,1,300,1)\r\n")}),
                    false, {"EPSV", "PASV"}, false, "Invalid passive mode reply from remote host"},
        PassiveCase{"Pasv227WithFiveNumbers",
                    FtpScript()
                        .reply("EPSV", {send("500 No\r\n")})
                        .reply("PASV", {send("227 Entering Passive Mode (127,0,0,1,4)\r\n")}),
                    false, {"EPSV", "PASV"}, false, "Invalid passive mode reply from remote host"},
        PassiveCase{"NothingListensAtThePort",
                    FtpScript().reply("EPSV", {send("229 Extended Passive Mode (|||1|)\r\n")}), false,
                    {"EPSV"}, false, ""},
        PassiveCase{"ThePortNeverTakesTheConnection",
                    FtpScript().reply("EPSV", {passive_full("229 Extended Passive Mode (|||{port}|)\r\n")}),
                    false, {"EPSV"}, false, "", true},
        PassiveCase{"SilentAfterEpsv", FtpScript().reply("EPSV", {}), false, {"EPSV"}, false,
                    "Remote host did not answer in time", true},
        PassiveCase{"TypeRefused", FtpScript().reply("TYPE", {send("504 No\r\n")}), false,
                    {"EPSV", "TYPE I"}, false, ""},
        PassiveCase{"TransferRefused",
                    FtpScript()
                        .reply("RETR", {send("550 No such file\r\n")})
                        .reply("STOR", {send("550 Permission denied\r\n")}),
                    false, {"EPSV", "TYPE I"}, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vask::test
