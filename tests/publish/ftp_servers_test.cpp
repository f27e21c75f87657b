// The FTP client against real servers on loopback: pyftpdlib (answers 125 to
// RETR and STOR in passive mode) and vsftpd (answers 150), in active mode and
// in passive mode (vsftpd then refuses PORT).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/poll_loop.h"
#include "net/socket.h"
#include "publish/ftp_client.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "support/recorded_ftp_reports.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;
using Kind = FtpServer::Kind;

struct ServerAndMode {
    Kind kind;
    FtpMode mode;
};

constexpr int kTestLimitMs = 10'000;

// Each step multiplies the seed by 1103515245, adds 12345 (wrapping as unsigned), and keeps bits
// 16 to 23 as the byte, so the same seed always gives the same bytes. For example, seed 1 becomes
// 1103527590, and shifting right by 16 gives 16838, whose low byte is 198.
std::string some_bytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 16);
    }
    return bytes;
}

// Each test runs once per server and mode pair listed in the instantiations at the end. The
// fixture starts a real server in a fresh temporary tree and builds a client over sockets the
// tests can also inspect directly.
class FtpServersTest : public ::testing::TestWithParam<ServerAndMode> {
protected:
    void SetUp() override {
        // Skipping here leaves server and ftp null, so no test body runs without both.
        if (!FtpServer::available(GetParam().kind)) GTEST_SKIP() << "server not installed, or not root";
        fs::create_directory(root());
        fs::create_directory(local_dir());
        // pyftpdlib gets a fixed account that user() and password() repeat. vsftpd is started in
        // the data mode the client will ask for.
        server = pyftpdlib() ? FtpServer::pyftpdlib(root(), "bob", "secret")
                             : FtpServer::vsftpd(root(), passive() ? FtpServer::DataMode::passive
                                                                   : FtpServer::DataMode::active);
        // The client shares the fixture's loop, sockets and reports, which lets tests check
        // data.listening(), call control.disconnect() and read reports.title themselves.
        ftp = std::make_unique<FtpClient>(loop, control, data, reports);
        ftp->set_time_limit(kTestLimitMs);
    }
    bool pyftpdlib() const { return GetParam().kind == Kind::pyftpdlib; }
    bool passive() const { return GetParam().mode == FtpMode::passive; }
    FtpMode mode() const { return GetParam().mode; }
    bool store(const fs::path& from, const std::string& to) {
        return ftp->FtpStoreFile(from.string(), to, FtpType::binary, mode());
    }
    bool retrieve(const std::string& from, const fs::path& to) {
        return ftp->FtpRetrieveFile(from, to.string(), FtpType::binary, mode());
    }
    // The three credential helpers must agree with the account each server was started with in
    // SetUp.
    std::string user() const { return pyftpdlib() ? "bob" : FtpServer::kVsftpdUser; }
    std::string password() const { return pyftpdlib() ? "secret" : "guest@example.com"; }
    std::string wrong_password() const { return pyftpdlib() ? "wrong" : FtpServer::kVsftpdRefusedPassword; }
    bool connect_and_login() { return ftp->FtpConnect(server->address()) && ftp->FtpLogin(user(), password()); }
    fs::path root() const { return dir / "root"; }
    fs::path local_dir() const { return dir / "local"; }
    fs::path local(const std::string& name) const { return local_dir() / name; }
    // Tests expect "(no report)" here when the client reported nothing.
    std::string title() const { return reports.title; }

    // Declaration order matters: control and data take the loop, so they come after it, and ftp is
    // declared last so it is destroyed first, before the server and the sockets it uses.
    PollLoop loop;
    Socket control{loop};
    Socket data{loop};
    RecordedFtpReports reports;
    TempDir dir;
    std::unique_ptr<FtpServer> server;
    std::unique_ptr<FtpClient> ftp;
};

TEST_P(FtpServersTest, UploadAndDownloadAreByteForByte) {
    ASSERT_TRUE(connect_and_login()) << title() << "\n" << server->log_text();
    // Empty, around one upload chunk, and many chunks of both sizes.
    for (std::size_t size : {0u, 1u, 1023u, 1024u, 4095u, 4096u, 4097u, 1024u * 1024u + 17u}) {
        SCOPED_TRACE(size);
        const std::string name = "file" + std::to_string(size) + ".bin";
        // Seeding with the size gives each file different contents, so a mix-up between files
        // would show.
        const std::string bytes = some_bytes(size, unsigned(size));
        write_bytes(local("up-" + name), bytes);
        ASSERT_TRUE(store(local("up-" + name), name)) << title();
        // Checked on the server's disk as well as after the round trip, so a fault in one
        // direction cannot hide behind the same fault in the other.
        EXPECT_EQ(read_bytes(root() / name), bytes);
        ASSERT_TRUE(retrieve(name, local("down-" + name))) << title();
        EXPECT_EQ(read_bytes(local("down-" + name)), bytes);
    }
}

TEST_P(FtpServersTest, DownloadOverALongerLocalFileLeavesOnlyTheNewBytes) {
    write_bytes(root() / "page.htm", "<html>short</html>");
    // The local file is longer than the remote one: the download must truncate it, not write over
    // its start.
    write_bytes(local("page.htm"), std::string(10'000, 'z'));
    ASSERT_TRUE(connect_and_login()) << title();
    ASSERT_TRUE(retrieve("page.htm", local("page.htm"))) << title();
    EXPECT_EQ(read_bytes(local("page.htm")), "<html>short</html>");
}

TEST_P(FtpServersTest, RefusedLogin) {
    ASSERT_TRUE(ftp->FtpConnect(server->address())) << server->log_text();
    EXPECT_FALSE(ftp->FtpLogin(user(), wrong_password()));
    EXPECT_EQ(title(), "Error Invalid user name or Password");
    // The refused login may leave the control socket open, so it is closed before connecting
    // again.
    control.disconnect();

    ASSERT_TRUE(ftp->FtpConnect(server->address()));
    // Cleared so that the second expectation cannot pass on the first attempt's title.
    reports.title = "";
    EXPECT_FALSE(ftp->FtpLogin("nobody-here", password()));
    EXPECT_EQ(title(), "Error Invalid user name or Password");
}

TEST_P(FtpServersTest, ServerReceivesTheseCommandsInOrder) {
    write_bytes(local("page.htm"), "<html>online</html>");
    ASSERT_TRUE(connect_and_login()) << title();
    EXPECT_FALSE(ftp->FtpPrintWorkingDirectory().empty());
    ASSERT_TRUE(store(local("page.htm"), "page.htm")) << title();
    ASSERT_TRUE(retrieve("page.htm", local("copy.htm"))) << title();

    std::vector<std::string> commands = server->commands();
    ASSERT_EQ(commands.size(), 9u) << server->log_text();
    EXPECT_EQ(commands[0], "USER " + user());
    EXPECT_EQ(commands[1], pyftpdlib() ? "PASS ******" : "PASS <password>");  // as the server logs it
    EXPECT_EQ(commands[2], "PWD");
    if (passive()) {
        EXPECT_EQ(commands[3], "EPSV");
        EXPECT_EQ(commands[6], "EPSV");
    } else {
        // rfind with position 0 is a starts-with test. The port bytes that follow change from run
        // to run, so only the loopback address is fixed.
        EXPECT_EQ(commands[3].rfind("PORT 127,0,0,1,", 0), 0u) << commands[3];
        EXPECT_EQ(commands[6].rfind("PORT 127,0,0,1,", 0), 0u) << commands[6];
    }
    EXPECT_EQ(commands[4], "TYPE I");
    EXPECT_EQ(commands[5], "STOR page.htm");
    EXPECT_EQ(commands[7], "TYPE I");
    EXPECT_EQ(commands[8], "RETR page.htm");
    // In passive mode pyftpdlib says the data connection is open already.
    if (pyftpdlib() && passive()) {
        EXPECT_NE(server->log_text().find("-> 125 "), std::string::npos) << server->log_text();
    }
}

// A server that only takes passive data connections refuses PORT: an active
// transfer fails as before, without a report of the client's own (the
// workflow reports that the copy failed), and leaves nothing behind.
using PassiveOnlyServerTest = FtpServersTest;

// Instantiated only with vsftpd in passive mode, so forcing FtpMode::active here gets PORT
// refused.
TEST_P(PassiveOnlyServerTest, ActiveTransferFails) {
    write_bytes(local("page.htm"), "local");
    write_bytes(root() / "remote.htm", "remote");
    ASSERT_TRUE(connect_and_login()) << title();
    EXPECT_FALSE(ftp->FtpStoreFile(local("page.htm").string(), "page.htm", FtpType::binary, FtpMode::active));
    EXPECT_FALSE(ftp->FtpRetrieveFile("remote.htm", local("copy.htm").string(), FtpType::binary, FtpMode::active));
    EXPECT_EQ(title(), "(no report)");
    // The listening socket opened for PORT must be closed again after the refusal.
    EXPECT_FALSE(data.listening());
    EXPECT_FALSE(fs::exists(root() / "page.htm"));
    EXPECT_FALSE(fs::exists(local("copy.htm")));
    // The connection stays in step: a passive transfer goes ahead.
    ASSERT_TRUE(store(local("page.htm"), "page.htm")) << title();
    EXPECT_EQ(read_bytes(root() / "page.htm"), "local");
}

TEST_P(FtpServersTest, MissingRemoteFileFailsAndTheNextTransferWorks) {
    write_bytes(local("page.htm"), "local");
    ASSERT_TRUE(connect_and_login()) << title();
    // A refused RETR must not create the local file.
    EXPECT_FALSE(retrieve("no-such-file.htm", local("copy.htm")));
    EXPECT_FALSE(fs::exists(local("copy.htm")));
    EXPECT_FALSE(data.listening());
    ASSERT_TRUE(store(local("page.htm"), "page.htm")) << title();
    ASSERT_TRUE(retrieve("page.htm", local("copy.htm"))) << title();
    EXPECT_EQ(read_bytes(local("copy.htm")), "local");
}

TEST_P(FtpServersTest, ServerClosingTheControlConnection) {
    write_bytes(local("page.htm"), "local");
    ASSERT_TRUE(connect_and_login()) << title();
    // After stop() the control connection is gone, so the next command fails.
    server->stop();
    EXPECT_FALSE(store(local("page.htm"), "page.htm"));
    EXPECT_EQ(title(), "Error Remote host closed the connection");
    EXPECT_FALSE(data.listening());
    // The second transfer fails too, and still creates no local file.
    EXPECT_FALSE(retrieve("page.htm", local("copy.htm")));
    EXPECT_FALSE(fs::exists(local("copy.htm")));
}

// Test names come out as pyftpdlib, vsftpd, pyftpdlib_passive and vsftpd_passive.
INSTANTIATE_TEST_SUITE_P(Servers, FtpServersTest,
                         ::testing::Values(ServerAndMode{Kind::pyftpdlib, FtpMode::active},
                                           ServerAndMode{Kind::vsftpd, FtpMode::active},
                                           ServerAndMode{Kind::pyftpdlib, FtpMode::passive},
                                           ServerAndMode{Kind::vsftpd, FtpMode::passive}),
                         [](const auto& info) {
                             return std::string(info.param.kind == Kind::pyftpdlib ? "pyftpdlib" : "vsftpd") +
                                    (info.param.mode == FtpMode::passive ? "_passive" : "");
                         });

// Same prefix as above but a different fixture name, so the full test names stay distinct.
INSTANTIATE_TEST_SUITE_P(Servers, PassiveOnlyServerTest,
                         ::testing::Values(ServerAndMode{Kind::vsftpd, FtpMode::passive}),
                         [](const auto&) { return std::string("vsftpd_passive"); });

}  // namespace
}  // namespace vask::test
