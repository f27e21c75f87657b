// FTP over TLS (explicit, AUTH TLS) against real servers on loopback: vsftpd
// with TLS forced and its default session reuse, pyftpdlib's TLS handler, and
// the scripted server misbehaving one way at a time. The servers' certificates
// come from an authority the test makes and trusts through SSL_CERT_FILE.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "desktop/poll_loop.h"
#include "net/socket.h"
#include "net/tls_socket.h"
#include "publish/ftp_client.h"
#include "support/current_dir.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/recorded_ftp_reports.h"
#include "support/temp_dir.h"
#include "support/test_authority.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;
using namespace ftp_script;
using Kind = FtpServer::Kind;

constexpr int kTestLimitMs = 10'000;

// This is the same deterministic generator as in the plain FTP tests: each step keeps bits 16 to
// 23 of a linear congruential state.
std::string some_bytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 16);
    }
    return bytes;
}

// This is a prefix match, so "PASS" also finds a logged "PASS ******", and "PROT C" is told apart
// from "PROT P".
bool has_command(const std::vector<std::string>& commands, const std::string& verb) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](const std::string& command) { return command.rfind(verb, 0) == 0; });
}

// The test's authority, trusted while the object lives, and certificates for
// servers: from it for their address, from an authority nobody trusts, or
// from it for another name and address.
class Certificates {
public:
    // Members are built in declaration order: dir_ first so both authorities can write into it,
    // then trust_ from authority_'s certificate. Being declared last, trust_ is dropped first.
    Certificates()
        : authority_(dir_.path(), "test-ca"), stranger_(dir_.path(), "stranger-ca"),
          trust_(authority_.certificate()) {}

    // The returned callback captures this, so the Certificates object must outlive any server
    // given the callback. The fixtures below declare certificates before server for that reason.
    FtpServer::Certify for_address() {
        return [this](const std::string& address) {
            return authority_.issue("ftp-" + address, {}, {address});
        };
    }
    FtpServer::Certify untrusted() {
        return [this](const std::string& address) {
            // The certificate names the right address, but its issuer is not trusted, so
            // verification fails on the issuer.
            return stranger_.issue("odd-" + address, {}, {address});
        };
    }
    // A certificate nobody trusts, for any address.
    IssuedCertificate untrusted_anywhere() { return stranger_.issue("anywhere", {}, {"127.0.0.1"}); }
    FtpServer::Certify other_name() {
        return [this](const std::string& address) {
            return authority_.issue("other-" + address, {"ftp.example.org"}, {"127.0.0.254"});
        };
    }

private:
    TempDir dir_;
    TestAuthority authority_;
    TestAuthority stranger_;
    TrustedAuthority trust_;
};

// Both the server and the authority tooling are needed. When either is missing, the tests skip
// rather than fail.
bool tools_missing(Kind kind) { return !FtpServer::available(kind) || !TestAuthority::available(); }

// --- The client against vsftpd and pyftpdlib ---

struct ServerAndMode {
    Kind kind;
    FtpMode mode;
};

class FtpTlsServersTest : public ::testing::TestWithParam<ServerAndMode> {
protected:
    void SetUp() override {
        if (tools_missing(GetParam().kind)) GTEST_SKIP() << "server or openssl missing, or not root";
        // Made before the server, because the server's certificate callback reads from it.
        certificates = std::make_unique<Certificates>();
        fs::create_directory(root());
        fs::create_directory(local_dir());
        const bool passive = GetParam().mode == FtpMode::passive;
        server = pyftpdlib() ? FtpServer::pyftpdlib(root(), "bob", "secret", certificates->for_address())
                             : FtpServer::vsftpd(root(),
                                                 passive ? FtpServer::DataMode::passive
                                                         : FtpServer::DataMode::active,
                                                 certificates->for_address());
        ftp = std::make_unique<FtpClient>(loop, control, data, reports);
        ftp->set_time_limit(kTestLimitMs);
    }
    bool pyftpdlib() const { return GetParam().kind == Kind::pyftpdlib; }
    std::string user() const { return pyftpdlib() ? "bob" : FtpServer::kVsftpdUser; }
    std::string password() const { return pyftpdlib() ? "secret" : "guest@example.com"; }
    // The default is TLS. Passing FtpSecurity::clear tries a login without AUTH.
    bool login(FtpSecurity security = FtpSecurity::tls) {
        return ftp->FtpConnect(server->address()) && ftp->FtpLogin(user(), password(), security);
    }
    fs::path root() const { return dir / "root"; }
    fs::path local_dir() const { return dir / "local"; }
    fs::path local(const std::string& name) const { return local_dir() / name; }

    // Declared first so it is destroyed last, after server, whose callback points into it.
    std::unique_ptr<Certificates> certificates;
    PollLoop loop;
    Socket control{loop};
    Socket data{loop};
    RecordedFtpReports reports;
    TempDir dir;
    std::unique_ptr<FtpServer> server;
    std::unique_ptr<FtpClient> ftp;
};

TEST_P(FtpTlsServersTest, ThreeTransfersOnOneLoginResumeTheControlSession) {
    // The handshake counters are static and grow across tests, so only the difference over this
    // test is checked.
    const auto full = TlsSocket::full_handshakes(), resumed = TlsSocket::resumed_handshakes();
    ASSERT_TRUE(login()) << reports.title << "\n" << server->log_text();
    EXPECT_TRUE(ftp->secure());
    // AUTH, PBSZ and PROT come before USER, and the log line shows them as every command.
    const std::vector<std::string> commands = server->commands();
    ASSERT_GE(commands.size(), 4u) << server->log_text();
    EXPECT_EQ(commands[0], "AUTH TLS");
    EXPECT_EQ(commands[1], "PBSZ 0");
    EXPECT_EQ(commands[2], "PROT P");
    EXPECT_EQ(commands[3], "USER " + user());
    // The first three entries the client logs must be the same three commands, in the same order.
    EXPECT_EQ(std::vector<std::string>(reports.logged.begin(), reports.logged.begin() + 3),
              (std::vector<std::string>{"AUTH TLS", "PBSZ 0", "PROT P"}));

    // 300,000 bytes makes the transfer span many TLS records. Seed 7 keeps the content fixed.
    const std::string page = some_bytes(300'000, 7);
    write_bytes(local("up.bin"), page);
    // The third transfer stores an empty file. A zero-byte TLS data connection must still produce
    // the remote file.
    write_bytes(local("empty.bin"), "");
    const FtpMode mode = GetParam().mode;
    ASSERT_TRUE(ftp->FtpStoreFile(local("up.bin").string(), "page.bin", FtpType::binary, mode))
        << reports.title << "\n" << server->log_text();
    ASSERT_TRUE(ftp->FtpRetrieveFile("page.bin", local("down.bin").string(), FtpType::binary, mode))
        << reports.title << "\n" << server->log_text();
    ASSERT_TRUE(ftp->FtpStoreFile(local("empty.bin").string(), "empty.bin", FtpType::binary, mode))
        << reports.title << "\n" << server->log_text();
    // Compared whole, without printing 300 kB on a failure.
    EXPECT_TRUE(read_bytes(root() / "page.bin") == page) << read_bytes(root() / "page.bin").size();
    EXPECT_TRUE(read_bytes(local("down.bin")) == page) << read_bytes(local("down.bin")).size();
    EXPECT_TRUE(fs::exists(root() / "empty.bin"));
    EXPECT_EQ(fs::file_size(root() / "empty.bin"), 0u);
    EXPECT_EQ(reports.title, "(no report)");

    // One full handshake for the login; the data connections resume its
    // session (vsftpd would refuse them otherwise).
    EXPECT_EQ(TlsSocket::full_handshakes() - full, 1u);
    // One resumed handshake for each of the three data connections.
    EXPECT_EQ(TlsSocket::resumed_handshakes() - resumed, 3u);
}

TEST_P(FtpTlsServersTest, AClearLoginIsRefusedByTheServer) {
    // The servers insist on TLS: the box cleared gets no further than USER.
    EXPECT_FALSE(login(FtpSecurity::clear));
    // After the refusal, the client must not report a secure connection.
    EXPECT_FALSE(ftp->secure());
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpTlsServersTest,
                         ::testing::Values(ServerAndMode{Kind::vsftpd, FtpMode::active},
                                           ServerAndMode{Kind::vsftpd, FtpMode::passive},
                                           ServerAndMode{Kind::pyftpdlib, FtpMode::active},
                                           ServerAndMode{Kind::pyftpdlib, FtpMode::passive}),
                         [](const auto& info) {
                             // Test names come out as VsftpdActive, VsftpdPassive, PyftpdlibActive
                             // and PyftpdlibPassive.
                             return std::string(info.param.kind == Kind::vsftpd ? "Vsftpd" : "Pyftpdlib") +
                                    (info.param.mode == FtpMode::passive ? "Passive" : "Active");
                         });

// --- The scripted server, one fault at a time ---

struct ScriptedCase {
    const char* name;
    FtpScript script;
    // This is what FtpLogin must return for the row. When false, the test also checks that the
    // control connection is closed and that USER was never sent.
    bool logs_in;
    const char* title;      // the whole title, or its start when it ends in "..."
    bool retrieved;         // for a login that succeeds: the download was accepted
    const char* local_file; // what the local file holds afterwards
};

std::vector<ScriptedCase> scripted_cases() {
    // The server sends this preliminary reply to RETR before it opens the data connection, in both
    // data-cut rows.
    const std::string cut_retr = "150 Opening data connection\r\n";
    // The first three rows refuse AUTH, PBSZ or PROT, and each title is "Error TLS: " followed by
    // the server's reply. The two data-cut rows log in, and their final reply (226 or 426) decides
    // whether "partial" replaces "old".
    return {
        {"AuthRefused", FtpScript().reply("AUTH", {send("500 AUTH not understood\r\n")}), false,
         "Error TLS: 500 AUTH not understood", false, "old"},
        {"PbszRefused", FtpScript().reply("PBSZ", {send("503 PBSZ not now\r\n")}), false,
         "Error TLS: 503 PBSZ not now", false, "old"},
        {"ProtPRefused", FtpScript().reply("PROT", {send("536 PROT P not accepted\r\n")}), false,
         "Error TLS: 536 PROT P not accepted", false, "old"},
        // Bytes that would read as the server's next reply, ahead of the handshake.
        {"PlaintextAfter234",
         FtpScript().reply("AUTH", {send("234 Go ahead\r\n230 Logged in\r\n"), "[\"tls\"]"}), false,
         "Error TLS: ...", false, "old"},
        // The data connection ends without close_notify: the final reply decides.
        {"DataCutThen226",
         FtpScript().reply("RETR", {send(cut_retr), connect(), data("partial"), data_close(),
                                    send("226 Transfer complete\r\n")}),
         true, "(no report)", true, "partial"},
        {"DataCutThen426",
         FtpScript().reply("RETR", {send(cut_retr), connect(), data("partial"), data_close(),
                                    send("426 Connection closed; transfer aborted\r\n")}),
         true, "(no report)", false, "old"},
    };
}

// The fixture holds no state. Each row builds its own certificates, server and client in the test
// body.
class FtpTlsScriptedTest : public ::testing::TestWithParam<ScriptedCase> {};

TEST_P(FtpTlsScriptedTest, FailuresEndTheLoginBeforeUserAndTheFinalReplyDecidesAData) {
    if (tools_missing(Kind::scripted)) GTEST_SKIP() << "python3 or openssl missing, or not root";
    const ScriptedCase& row = GetParam();
    Certificates certificates;
    TempDir dir;
    write_bytes(dir / "page.htm", "<html>whole page</html>");
    write_bytes(dir / "local.htm", "old");
    // The row's script, as JSON, tells the scripted server where to misbehave. The control
    // certificate is valid, so every failure comes from the script.
    auto server = FtpServer::scripted(dir.path(), row.script.json(), certificates.for_address());
    PollLoop loop;
    Socket control{loop}, data{loop};
    RecordedFtpReports reports;
    FtpClient ftp(loop, control, data, reports);
    ftp.set_time_limit(kTestLimitMs);

    ASSERT_TRUE(ftp.FtpConnect(server->address()));
    ASSERT_EQ(ftp.FtpLogin("joe", "secret", FtpSecurity::tls), row.logs_in) << reports.title;
    const std::string title = row.title;
    // A title ending in "..." is checked by prefix. For "Error TLS: ..." the prefix is the first
    // 11 characters, and the report must be longer than that.
    if (title.size() > 3 && title.compare(title.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(reports.title.rfind(title.substr(0, title.size() - 3), 0), 0u) << reports.title;
        EXPECT_GT(reports.title.size(), title.size() - 3);  // a reason follows
    } else if (row.logs_in) {
        ASSERT_TRUE(ftp.secure());
        EXPECT_EQ(ftp.FtpRetrieveFile("page.htm", (dir / "local.htm").string(), FtpType::binary,
                                      FtpMode::passive),
                  row.retrieved);
        EXPECT_EQ(reports.title, title);
    } else {
        EXPECT_EQ(reports.title, title);
    }
    // Checked for every row. Failed logins and the 426 row must leave "old" untouched.
    EXPECT_EQ(read_bytes(dir / "local.htm"), row.local_file);
    if (!row.logs_in) {
        EXPECT_FALSE(control.connected());
        EXPECT_FALSE(has_command(server->commands(), "USER")) << server->log_text();
    }
}

// Each case is named by its row's name field.
INSTANTIATE_TEST_SUITE_P(Faults, FtpTlsScriptedTest, ::testing::ValuesIn(scripted_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A data connection with another certificate cannot resume the control
// session: its full handshake verifies the server, and fails here.
TEST(FtpTlsDataTest, ADataConnectionThatDoesNotResumeIsVerifiedToo) {
    // This uses the scripted server, so it needs the same tools as the scripted cases.
    if (tools_missing(Kind::scripted)) GTEST_SKIP() << "python3 or openssl missing, or not root";
    Certificates certificates;
    TempDir dir;
    write_bytes(dir / "page.htm", "<html>whole page</html>");
    write_bytes(dir / "local.htm", "old");
    const IssuedCertificate odd = certificates.untrusted_anywhere();
    // The control connection gets a certificate from the trusted authority. data_cert and data_key
    // make the server present odd's untrusted certificate on data connections only.
    auto server = FtpServer::scripted(dir.path(),
                                      "{\"data_cert\": " + json_bytes(odd.certificate.string()) +
                                          ", \"data_key\": " + json_bytes(odd.key.string()) + "}",
                                      certificates.for_address());
    PollLoop loop;
    Socket control{loop}, data{loop};
    RecordedFtpReports reports;
    FtpClient ftp(loop, control, data, reports);
    ftp.set_time_limit(kTestLimitMs);
    ASSERT_TRUE(ftp.FtpConnect(server->address()));
    ASSERT_TRUE(ftp.FtpLogin("joe", "secret", FtpSecurity::tls)) << reports.title;
    for (FtpMode mode : {FtpMode::passive, FtpMode::active}) {
        // Reset in each round so that the active round's title is not left over from the passive
        // round.
        reports.title = "(no report)";
        EXPECT_FALSE(ftp.FtpRetrieveFile("page.htm", (dir / "local.htm").string(), FtpType::binary, mode));
        EXPECT_EQ(reports.title, "Error TLS: certificate verify failed: unable to get local issuer certificate");
        EXPECT_EQ(read_bytes(dir / "local.htm"), "old");
    }
    // The server logs the failed data handshake too, so both ends saw the failure.
    EXPECT_NE(server->log_text().find("DATA TLS FAILED"), std::string::npos) << server->log_text();
    EXPECT_TRUE(control.connected());  // the login stays
}

// --- Through the window ---

class TlsPublishTest : public WindowTest {
protected:
    // certificates is declared before server so the server, whose callback points into it, goes
    // first.
    TempDir work;
    TempDir ftp_root;
    std::unique_ptr<CurrentDir> here;
    std::unique_ptr<Certificates> certificates;
    std::unique_ptr<FtpServer> server;

    void SetUp() override {
        if (tools_missing(Kind::vsftpd)) GTEST_SKIP() << "vsftpd or openssl missing, or not root";
        // CurrentDir makes work the working directory for the window; vask.htm is later read from
        // there.
        here = std::make_unique<CurrentDir>(work.path());
        certificates = std::make_unique<Certificates>();
        settings.values["TimerDelayTime"] = "1";
        settings.values["FTP_TLS"] = "1";
    }
    // The window reads its connection settings at start(), so this must run before start().
    // FTP_Passive is set from the same mode the server was started in.
    void use_vsftpd(FtpServer::DataMode mode, FtpServer::Certify certify) {
        server = FtpServer::vsftpd(ftp_root.path(), mode, std::move(certify));
        settings.values["FTP_ServerIP"] = server->address();
        settings.values["User"] = FtpServer::kVsftpdUser;
        settings.values["vaskPassword"] = "me@example.com";
        settings.values["Remote_Path"] = ftp_root.path().string();
        settings.values["FTP_Passive"] = mode == FtpServer::DataMode::passive ? "1" : "0";
    }
    // The form's caption is where the window shows its status and errors.
    std::string title() { return window->form.caption(); }
    std::string panel(int n) { return c().shell.vaskStatus->panel(n).text; }
};

// Publish and "To Local System" in both modes, each publish one full
// handshake (the login; the probe only waits for the greeting) and one
// resumed (its transfer).
TEST_F(TlsPublishTest, PublishAndCopyToTheLocalSystemInBothModes) {
    for (auto mode : {FtpServer::DataMode::passive, FtpServer::DataMode::active}) {
        SCOPED_TRACE(mode == FtpServer::DataMode::passive ? "passive" : "active");
        use_vsftpd(mode, certificates->for_address());
        // Removing the previous round's upload means the existence check below proves this round's
        // publish.
        fs::remove(ftp_root / "vask.htm");
        start();
        ASSERT_EQ(c().vask.vaskchkTLS->value(), 1);  // loaded with the page's keys

        // The counters are taken after start(), so only the publish's handshakes are counted.
        auto full = TlsSocket::full_handshakes(), resumed = TlsSocket::resumed_handshakes();
        c().vask.vaskcmdAutomaticOn->click();
        ASSERT_TRUE(fs::exists(ftp_root / "vask.htm")) << title() << "\n" << server->log_text();
        EXPECT_EQ(read_bytes(ftp_root / "vask.htm"), read_bytes(work / "vask.htm"));
        EXPECT_EQ(title(), "Vask = 127.0.0.1");
        EXPECT_EQ(TlsSocket::full_handshakes() - full, 1u);
        EXPECT_EQ(TlsSocket::resumed_handshakes() - resumed, 1u);
        // The control connection is closed once the publish finishes.
        EXPECT_FALSE(window->publisher().vaskSocket1.connected());

        write_bytes(ftp_root / "remote.htm", "<html>from the server</html>");
        c().vask.vasktxtRemoteFile->set_text((ftp_root / "remote.htm").string());
        c().vask.vaskchkLocalTransfer->set_value(true);
        full = TlsSocket::full_handshakes(), resumed = TlsSocket::resumed_handshakes();
        c().vask.vaskcmdAutomaticOn->click();
        EXPECT_EQ(read_bytes(work / "vask.htm"), "<html>from the server</html>") << title();
        EXPECT_EQ(TlsSocket::full_handshakes() - full, 1u);
        EXPECT_EQ(TlsSocket::resumed_handshakes() - resumed, 1u);
        const std::vector<std::string> commands = server->commands();
        // One AUTH TLS and one PROT P per login: one for the publish, one for the copy. The
        // absence of PROT C and CCC shows data and control stayed protected throughout.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "AUTH TLS"), 2);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "PROT P"), 2);
        EXPECT_FALSE(has_command(commands, "PROT C"));
        EXPECT_FALSE(has_command(commands, "CCC"));
        // The window is reset before the server, and both are rebuilt in the next round for the
        // other mode.
        window.reset();
        server.reset();
    }
}

// A server whose certificate fails verification never gets USER: the
// connect ends with the reason in the title, the control connection closed.
TEST_F(TlsPublishTest, AnUnverifiedServerGetsNoUser) {
    struct Case {
        const char* name;
        FtpServer::Certify certify;
        const char* title;
    };
    // Both servers fail verification in a different way. The title carries the verifier's own
    // reason.
    const Case cases[] = {
        {"another authority", certificates->untrusted(),
         "Error TLS: certificate verify failed: unable to get local issuer certificate"},
        {"another name", certificates->other_name(),
         "Error TLS: certificate verify failed: IP address mismatch"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        use_vsftpd(FtpServer::DataMode::passive, test.certify);
        start();
        // For this flow the action button starts the connect, and its caption returns to "Connect"
        // once the connect fails.
        c().vask.vaskcmdActionButton->click();
        EXPECT_EQ(title(), test.title);
        EXPECT_EQ(c().vask.vaskcmdActionButton->caption(), "Connect");
        EXPECT_TRUE(c().vask.vaskcmdActionButton->enabled());
        EXPECT_FALSE(window->publisher().vaskSocket1.connected());
        // The failed connect must leave the desktop idle and the button usable again.
        EXPECT_FALSE(desktop.busy);
        const std::vector<std::string> commands = server->commands();
        // AUTH TLS was sent, so the handshake began. No credentials followed it.
        EXPECT_TRUE(has_command(commands, "AUTH TLS")) << server->log_text();
        EXPECT_FALSE(has_command(commands, "USER")) << server->log_text();
        EXPECT_FALSE(has_command(commands, "PASS")) << server->log_text();
        window.reset();
        server.reset();
    }
}

// "Disconnect" and "Refresh IP" end a TLS control connection with close_notify.
TEST_F(TlsPublishTest, DisconnectAndRefreshIpCloseTheSessionCleanly) {
    if (tools_missing(Kind::scripted)) GTEST_SKIP() << "python3 missing";
    // An empty script makes the scripted server answer every command normally.
    server = FtpServer::scripted(ftp_root.path(), "{}", certificates->for_address());
    settings.values["FTP_ServerIP"] = server->address();
    settings.values["User"] = "joe";
    settings.values["vaskPassword"] = "secret";
    settings.values["Manual"] = "1";
    start();
    // Only matches at the start of a log line are counted: at == 0, or a newline just before, so
    // the text appearing inside another line is not counted.
    auto close_notifies = [&] {
        const std::string log = server->log_text();
        int count = 0;
        for (std::size_t at = log.find("TLS CLOSE_NOTIFY"); at != std::string::npos;
             at = log.find("TLS CLOSE_NOTIFY", at + 1))
            count += at == 0 || log[at - 1] == '\n';
        return count;
    };
    // The server's log is no event of the loop: look at it every 20 ms.
    auto wait_for_close_notifies = [&](int count) {
        // Waits in 20 ms steps up to kTestLimitMs. The predicate never turns true, so each call
        // lasts the full 20 ms while the loop runs.
        for (int waited = 0; waited < kTestLimitMs && close_notifies() < count; waited += 20)
            loop.wait_until([] { return false; }, 20);
    };
    // The first click connects and the second, at 611, disconnects, which must send exactly one
    // close_notify.
    c().vask.vaskcmdActionButton->click();
    ASSERT_EQ(panel(1), "Connected") << title();
    ASSERT_TRUE(window->publisher().ftp.secure());
    c().vask.vaskcmdActionButton->click();
    EXPECT_EQ(panel(1), "Disconnected");
    wait_for_close_notifies(1);
    EXPECT_EQ(close_notifies(), 1) << server->log_text();

    c().vask.vaskcmdActionButton->click();
    ASSERT_EQ(panel(1), "Connected") << title();
    // Refresh IP must end the connection the same way as Disconnect, with close_notify and without
    // the server seeing a bare end of stream.
    c().vask.vaskcmdRefreshIP->click();
    EXPECT_FALSE(window->publisher().vaskSocket1.connected());
    EXPECT_FALSE(window->publisher().ftp.secure());
    wait_for_close_notifies(2);
    EXPECT_EQ(close_notifies(), 2) << server->log_text();
    // "TLS EOF" in the server's log would mean some connection ended without close_notify.
    EXPECT_EQ(server->log_text().find("TLS EOF"), std::string::npos) << server->log_text();
}

}  // namespace
}  // namespace vask::test
