// The publish workflow driven through the whole window against real FTP
// servers on loopback addresses of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/file_bytes.h"
#include "publish/remote_name.h"
#include "support/current_dir.h"
#include "support/ftp_server.h"
#include "support/saturated_listener.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;
using namespace ftp_script;

// Runs the publish workflow against a real or scripted FTP server. Each test picks its server and
// account before calling start().
class PublishTest : public WindowTest {
protected:
    TempDir work;       // the program's current folder
    TempDir ftp_root;   // what the server serves
    std::unique_ptr<CurrentDir> here;
    std::unique_ptr<FtpServer> server;

    // Without root the test is skipped, because the servers use port 21. The current folder
    // becomes `work`, so the page is written there, and a one-second delay keeps each publish
    // short.
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "FTP servers on port 21 need root";
        here = std::make_unique<CurrentDir>(work.path());
        settings.values["TimerDelayTime"] = "1";
    }
    // The stored account of a server, as a user would have saved it.
    void use_server(const std::string& user, const std::string& password) {
        settings.values["FTP_ServerIP"] = server->address();
        settings.values["User"] = user;
        settings.values["vaskPassword"] = password;
    }
    // Starts pyftpdlib on ftp_root with the account joe/secret and stores that account in the
    // settings.
    void use_pyftpdlib() {
        if (!FtpServer::available(FtpServer::Kind::pyftpdlib)) GTEST_SKIP() << "pyftpdlib missing";
        server = FtpServer::pyftpdlib(ftp_root.path(), "joe", "secret");
        use_server("joe", "secret");
    }
    std::string title() { return window->form.caption(); }
    // Returns the text of status bar panel `n`. Panel 1 shows the step or connection state.
    std::string panel(int n) { return c().shell.vaskStatus->panel(n).text; }
};

TEST_F(PublishTest, OnlineThenOfflineUploadsThePageByteForByte) {
    use_pyftpdlib();
    start();
    c().vask.vaskcmdAutomaticOn->click();
    // The caption is printed on failure because it carries the publish's error.
    ASSERT_TRUE(fs::exists(ftp_root / "vask.htm")) << title();
    std::string online = read_bytes(work / "vask.htm");
    // The marker must end in CRLF, as the page's lines do.
    EXPECT_NE(online.find("<!STATUS=ONLINE>\r\n"), std::string::npos);
    EXPECT_EQ(read_bytes(ftp_root / "vask.htm"), online);
    // The caption and the IP marker carry the local end of the login connection.
    size_t ip = online.find("<!IP=");
    ASSERT_NE(ip, std::string::npos);
    // The marker is parsed the same way as in public_address_test: the text after the five
    // characters of "<!IP=" up to '>'.
    EXPECT_EQ(title(), "Vask = " + online.substr(ip + 5, online.find('>', ip) - ip - 5));
    // An automatic publish ends its own connection, so panel 1 reads "Disconnected" afterwards.
    EXPECT_EQ(panel(1), "Disconnected");
    EXPECT_TRUE(c().vask.vaskcmdAutomaticOn->enabled());
    // The busy pointer must be off again after the publish.
    EXPECT_FALSE(desktop.busy);

    c().vask.vaskcmdAutomaticOff->click();
    EXPECT_EQ(title(), "Offline");
    std::string offline = read_bytes(work / "vask.htm");
    EXPECT_NE(offline.find("<!STATUS=OFFLINE>\r\n"), std::string::npos);
    EXPECT_EQ(read_bytes(ftp_root / "vask.htm"), offline);
    // Going offline also leaves the control connection closed.
    EXPECT_FALSE(window->publisher().vaskSocket1.connected());
}

TEST_F(PublishTest, OnePublishSendsExactlyTheseCommands) {
    server = FtpServer::scripted(ftp_root.path(), "{}");
    use_server("joe", "secret");
    settings.values["Remote_Path"] = "/www";
    fs::create_directories(ftp_root / "www");
    start();
    window->publisher().PublishOnline();
    // The probe makes a connection of its own, so its commands are not among the six lines below.
    ASSERT_EQ(server->connections(), 2);  // the probe, then the real connection
    std::vector<std::string> lines = server->received_lines();
    // On failure the caption is printed, since it carries the error.
    ASSERT_EQ(lines.size(), 6u) << title();
    EXPECT_EQ(lines[0], "USER joe\r\n");
    EXPECT_EQ(lines[1], "PASS secret\r\n");
    EXPECT_EQ(lines[2], "PWD\r\n");
    // The address and port in PORT vary, so only the prefix is checked.
    EXPECT_EQ(lines[3].rfind("PORT ", 0), 0u);
    EXPECT_EQ(lines[4], "TYPE I\r\n");
    EXPECT_EQ(lines[5], "STOR /www/vask.htm\r\n");  // no QUIT follows
}

TEST_F(PublishTest, TheHiddenBinaryBoxClearedMakesTheTransferTypeA) {
    server = FtpServer::scripted(ftp_root.path(), "{}");
    use_server("joe", "secret");
    start();
    c().vask.vaskchkBinaryTransfer->set_value(0);
    window->publisher().PublishOnline();
    std::vector<std::string> lines = server->received_lines();
    ASSERT_EQ(lines.size(), 6u) << title();
    EXPECT_EQ(lines[4], "TYPE A\r\n");
}

// A wrong password must leave the caption with the error, panel 1 at the step reached, and the
// button back to a usable "Connect".
TEST_F(PublishTest, RefusedLoginIsReportedAndTheButtonReturns) {
    use_pyftpdlib();
    settings.values["vaskPassword"] = "wrong";
    start();
    c().vask.vaskcmdActionButton->click();
    EXPECT_EQ(title(), "Error Invalid user name or Password");
    EXPECT_EQ(panel(1), "End Delay");
    EXPECT_EQ(c().vask.vaskcmdActionButton->caption(), "Connect");
    EXPECT_TRUE(c().vask.vaskcmdActionButton->enabled());
    EXPECT_FALSE(window->publisher().vaskSocket1.connected());
    EXPECT_FALSE(desktop.busy);
}

// The field check allows 1 - 60 (see the warning text below), but a publish refuses anything
// outside 1 - 20. That happens only after the probe, so no timer is left running.
TEST_F(PublishTest, ADelayOutsideOneToTwentyIsRefusedAfterTheProbe) {
    use_pyftpdlib();
    settings.values["TimerDelayTime"] = "25";
    start();
    EXPECT_TRUE(desktop.message_boxes.empty());  // 25 passes the field check
    c().vask.vaskcmdActionButton->click();
    EXPECT_EQ(title(), "Error Specify a Delay amount between 1 - 20");
    EXPECT_EQ(panel(1), "Start Delay");
    EXPECT_TRUE(c().vask.vaskcmdActionButton->enabled());
    EXPECT_FALSE(c().vask.vaskTimer1->running());
}

// In manual mode the action button connects and stays connected, enabling Copy until the user
// disconnects.
TEST_F(PublishTest, ManualConnectCopyToLocalSystemAndDisconnect) {
    use_pyftpdlib();
    settings.values["Manual"] = "1";
    settings.values["Remote_Path"] = "remote.htm";
    std::ofstream(ftp_root / "remote.htm", std::ios::binary) << "short";
    // The local file is made longer than the remote one, so the check after the copy shows the
    // file is replaced whole, not just its first bytes.
    std::ofstream(work / "vask.htm", std::ios::binary) << std::string(10000, 'x');
    start();
    // Manual mode shows Picture1 and hides Picture3; leaving it swaps them back.
    EXPECT_TRUE(c().vask.vaskPicture1->visible());
    EXPECT_FALSE(c().vask.vaskPicture3->visible());
    c().vask.vaskcmdActionButton->click();
    ASSERT_EQ(panel(1), "Connected") << title();
    EXPECT_EQ(c().vask.vaskcmdActionButton->caption(), "Disconnect");
    EXPECT_TRUE(c().vask.vaskcmdCopyButton->enabled());
    c().vask.vaskchkLocalTransfer->set_value(true);
    c().vask.vaskcmdCopyButton->click();
    EXPECT_EQ(read_bytes(work / "vask.htm"), "short");  // the old tail is gone
    EXPECT_TRUE(c().vask.vaskcmdCopyButton->enabled());
    // Leaving manual mode while connected disconnects first.
    c().vask.vaskchkManual->set_value(0);
    EXPECT_EQ(panel(1), "Disconnected");
    EXPECT_EQ(c().vask.vaskcmdActionButton->caption(), "Connect");
    EXPECT_FALSE(c().vask.vaskcmdCopyButton->enabled());
    EXPECT_TRUE(c().vask.vaskPicture3->visible());
}

// The server is stopped while the window is connected. The loop is run for up to 10 s until the
// caption reports an error.
TEST_F(PublishTest, ServerClosingTheControlConnectionIsReported) {
    use_pyftpdlib();
    start();
    c().vask.vaskcmdActionButton->click();
    ASSERT_EQ(panel(1), "Connected") << title();
    server->stop();
    loop.wait_until([&] { return title().rfind("Error", 0) == 0; }, 10000);
    EXPECT_EQ(title(), "Error Remote server closed control connection");
    EXPECT_EQ(c().vask.vaskcmdActionButton->caption(), "Connect");
    EXPECT_FALSE(c().vask.vaskcmdCopyButton->enabled());
    // Panel 1 keeps the last state it showed, even though the connection is gone.
    EXPECT_EQ(panel(1), "Connected");
    EXPECT_FALSE(window->publisher().vaskSocket1.connected());
}

TEST_F(PublishTest, AFailedFirstConnectionStillWritesThePageAndIsNotTriedAgainAtTheEnd) {
    settings.values["FTP_ServerIP"] = fresh_loopback_address();  // nobody listens there
    settings.values["User"] = "joe";
    start();
    window->publisher().PublishOnline();
    // The page is written locally before the copy is tried, so it exists even though the upload
    // failed.
    EXPECT_TRUE(fs::exists(work / "vask.htm"));
    // The copy reported its failure; the closing step found no connection
    // of this publish to end, and made none.
    EXPECT_EQ(title(), "Error Could not copy HTM file");
    // Failures are reported in the caption, not in a message box.
    EXPECT_EQ(desktop.count("message_box"), 0);
    // The busy pointer was shown at least once during the attempt and is off at the end.
    EXPECT_GE(desktop.count("busy_pointer on"), 1);
    EXPECT_FALSE(desktop.busy);
    EXPECT_TRUE(c().vask.vaskcmdAutomaticOn->enabled());
    EXPECT_TRUE(c().vask.vaskcmdActionButton->enabled());
    EXPECT_FALSE(window->publisher().vaskSocket1.connected());
}

// Three ways of going offline all fail to upload. Each time the caption keeps the error instead of
// becoming "Offline". Between tries the caption is reset to "Vask", so each check sees that try's
// own report.
TEST_F(PublishTest, OfflineIsTheTitleOnlyWhenTheOfflinePageWentUp) {
    settings.values["FTP_ServerIP"] = fresh_loopback_address();  // nobody listens there
    settings.values["User"] = "joe";
    settings.values["AutoOffline"] = "1";
    start();
    // The button, the tray menu, and Exit with "Offline On Shutdown".
    c().vask.vaskcmdAutomaticOff->click();
    EXPECT_EQ(title(), "Error Could not copy HTM file");
    window->form.set_caption("Vask");
    c().shell.mnuAutoOffline->click();
    EXPECT_EQ(title(), "Error Could not copy HTM file");
    EXPECT_TRUE(c().shell.mnuAutoOffline->checked());  // the menu still marks what was asked for
    window->form.set_caption("Vask");
    c().shell.cmdExit->click();
    EXPECT_TRUE(window->ended());
    EXPECT_EQ(title(), "Error Could not copy HTM file");
    // Exit still wrote the offline page locally before its copy failed.
    EXPECT_NE(read_bytes(work / "vask.htm").find("<!STATUS=OFFLINE>"), std::string::npos);

    // Copied the other way, nothing went up either.
    server = FtpServer::scripted(ftp_root.path(), "{}");
    use_server("joe", "secret");
    settings.values["AutoOffline"] = "0";
    settings.values["Remote_Path"] = "remote.htm";
    write_bytes(ftp_root / "remote.htm", "remote");
    // A second start() with a reachable scripted server and the remote.htm path.
    start();
    c().vask.vaskchkLocalTransfer->set_value(true);
    c().vask.vaskcmdAutomaticOff->click();
    // The local copy brought the remote file down, so nothing was uploaded and the caption must
    // not say "Offline". Only the upload after the remote box is set earns "Offline".
    EXPECT_EQ(read_bytes(work / "vask.htm"), "remote");
    EXPECT_NE(title(), "Offline");
    c().vask.vaskchkRemoteTransfer->set_value(true);
    c().vask.vaskcmdAutomaticOff->click();
    EXPECT_EQ(title(), "Offline");
}

// A server that fails the copy: the publish's last step ends the
// connection it made and never makes a new one.
TEST_F(PublishTest, TheClosingStepOnlyDisconnects) {
    // `connections` counts what the server saw. In the first row, the probe takes the first
    // greeting, the real connection gets 421, and the third greeting is never used, showing that
    // the closing step makes no new connection. In the second row, STOR opens the data connection,
    // resets it and closes the control connection.
    struct Case {
        const char* what;
        FtpScript script;
        int connections;
        const char* panel;  // the step reached, or "Disconnected" once the connection is ended
    } cases[] = {
        {"second connection refused with 421",
         FtpScript().greeting({send("220 Ready\r\n")}).greeting({send("421 Too many users\r\n")}).greeting(
             {send("220 Ready\r\n")}),
         2, "End Delay"},
        {"control connection reset mid-STOR",
         FtpScript().reply("STOR", {send("150 Go ahead\r\n"), connect(), data_reset(), close()}), 2,
         "Disconnected"},
    };
    // The window and server are reset at the end of each row, so each row starts with a fresh
    // server and a fresh window.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        server = FtpServer::scripted(ftp_root.path(), row.script.json());
        use_server("joe", "secret");
        start();
        window->publisher().PublishOnline();
        EXPECT_EQ(server->connections(), row.connections) << server->log_text();
        EXPECT_EQ(title(), "Error Could not copy HTM file");
        EXPECT_FALSE(window->publisher().vaskSocket1.connected());
        // The 421 row never got a working connection, so panel 1 keeps "End Delay". The reset row
        // had one, and its closing ends it, giving "Disconnected".
        EXPECT_EQ(panel(1), row.panel);
        EXPECT_EQ(c().vask.vaskcmdActionButton->caption(), "Connect");
        EXPECT_TRUE(c().vask.vaskcmdActionButton->enabled());
        window.reset();
        server.reset();
    }
}

// When the client itself knows why a connection failed (a reply too long, a closed connection),
// that specific report must reach the caption. A plain refusal leaves only the general "Unable to
// connect" text.
TEST_F(PublishTest, AReportOfTheClientIsNotHiddenByTheGeneralOne) {
    // Sent without end after a "220-" opening line, these continuation lines make a reply that
    // never finishes, which the client must cut off as too long.
    const std::string flood_text = " more\r\n";
    struct Case {
        const char* what;
        FtpScript script;
        const char* title;
    } cases[] = {
        {"probe greeting too long", FtpScript().greeting({send("220-Welcome\r\n"), flood(flood_text)}),
         "Error Reply from remote host is too long"},
        {"real greeting too long",
         FtpScript().greeting({send("220 Ready\r\n")}).greeting({send("220-Welcome\r\n"), flood(flood_text)}),
         "Error Reply from remote host is too long"},
        {"probe closed before its greeting", FtpScript().greeting({close()}),
         "Error Remote host closed the connection"},
        {"refused with 421: nothing more specific to say", FtpScript().greeting({send("421 Busy\r\n")}),
         "Error Unable to connect to remote host"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        server = FtpServer::scripted(ftp_root.path(), row.script.json());
        use_server("joe", "secret");
        start();
        c().vask.vaskcmdActionButton->click();
        EXPECT_EQ(title(), row.title);
        EXPECT_TRUE(c().vask.vaskcmdActionButton->enabled());
        EXPECT_FALSE(desktop.busy);
        window.reset();
        server.reset();
    }
}

// Three spellings of the same page file, absolute, relative through "..", and relative through the
// parent of `work`, must each be written there and stored under the base name page.htm.
TEST_F(PublishTest, TheUploadIsNamedAfterThePageFilesBaseName) {
    server = FtpServer::scripted(ftp_root.path(), "{}");
    use_server("joe", "secret");
    settings.values["Remote_Path"] = "/www";
    fs::create_directories(work / "pages" / "deep");
    const fs::path absolute = work / "pages" / "page.htm";
    for (const std::string& local : {absolute.string(), std::string("pages/deep/../../pages/page.htm"),
                                     std::string("../" + work.path().filename().string() + "/pages/page.htm")}) {
        SCOPED_TRACE(local);
        settings.values["Local_File"] = local;
        // Removing the file first means that finding it again proves this round wrote it.
        fs::remove(absolute);
        start();
        window->publisher().PublishOnline();
        // Written where the user pointed, stored under its own name.
        EXPECT_NE(read_bytes(absolute).find("<!STATUS=ONLINE>"), std::string::npos) << title();
        EXPECT_EQ(server->received_lines().back(), "STOR /www/page.htm\r\n");
        EXPECT_EQ(read_bytes(ftp_root / "page.htm"), read_bytes(absolute));
    }
}

TEST_F(PublishTest, OnlineOnStartupPublishesOnceTheWindowIsUpAndExitPublishesOffline) {
    use_pyftpdlib();
    settings.values["AutoOnline"] = "1";
    settings.values["AutoOffline"] = "1";
    start();
    EXPECT_TRUE(window->form.visible());
    // The start-up publish runs from the event loop after load, so right after start() nothing has
    // been uploaded yet.
    EXPECT_FALSE(fs::exists(ftp_root / "vask.htm"));  // not yet: it follows from the loop
    // The menu item is checked once the start-up publish has finished; up to 20 s is allowed.
    ASSERT_TRUE(loop.wait_until([&] { return c().shell.mnuAutoOnline->checked(); }, 20000)) << title();
    EXPECT_EQ(title().rfind("Vask = ", 0), 0u) << title();
    EXPECT_NE(read_bytes(ftp_root / "vask.htm").find("<!STATUS=ONLINE>"), std::string::npos);
    // "Offline On Shutdown" is on, so Exit uploads the offline page before the window ends.
    c().shell.cmdExit->click();
    EXPECT_TRUE(window->ended());
    EXPECT_TRUE(c().shell.mnuAutoOffline->checked());
    EXPECT_NE(read_bytes(ftp_root / "vask.htm").find("<!STATUS=OFFLINE>"), std::string::npos);
}

// A server whose connects hang: the window is up at once and stays usable
// while the start-up publish waits, the status bar and pointer telling so.
TEST_F(PublishTest, TheWindowIsUpAtOnceWhileTheStartUpPublishWaitsForAServerThatDoesNotAnswer) {
    for (bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "in the tray" : "shown");
        // Connects to this listener hang, so the start-up publish waits until its time limit.
        SaturatedListener silent(fresh_loopback_address(), 21);
        ASSERT_TRUE(silent.saturated());
        settings.values["FTP_ServerIP"] = silent.address();
        settings.values["User"] = "joe";
        settings.values["AutoOnline"] = "1";
        settings.values["Tray"] = tray ? "1" : "0";
        // The window is built by hand instead of through start(), so the FTP time limit can be
        // shortened before load() begins the publish.
        window = std::make_unique<MainWindow>(loop, desktop, settings);
        window->publisher().ftp.set_time_limit(1000);  // the default is a minute
        window->load();
        // The steps after the publish have run: the time servers, the tray.
        EXPECT_EQ(window->form.visible(), !tray);
        EXPECT_EQ(desktop.icon_present, tray);
        // The publish is still waiting, so the menu is not yet checked.
        EXPECT_FALSE(c().shell.mnuAutoOnline->checked());

        // While the publish waits, the pointer says so and the window answers.
        bool seen = false;
        std::string what_showed;
        // Every 20 ms, once the busy pointer shows, the watcher switches to the About tab a single
        // time. It records the tab shown, the Online button's state and panel 1, proving the
        // window answers input during the wait.
        const EventLoop::Id watcher = loop.start_timer(20, [&] {
            if (seen || !desktop.busy) return;
            seen = true;
            c().shell.SSTab1->set_tab(int(Tab::About));
            what_showed = "tab " + std::to_string(c().shell.SSTab1->tab()) + ", Online " +
                          (c().vask.vaskcmdAutomaticOn->enabled() ? "enabled" : "disabled") + ", " + panel(1);
        });
        ASSERT_TRUE(loop.wait_until([&] { return c().shell.mnuAutoOnline->checked(); }, 20000));
        loop.stop_timer(watcher);
        // Tab 5 is the About tab just chosen. The Online button is disabled while the publish
        // runs.
        EXPECT_EQ(what_showed, "tab 5, Online disabled, Disconnected");
        EXPECT_FALSE(desktop.busy);
        EXPECT_TRUE(c().vask.vaskcmdAutomaticOn->enabled());
        // The failure is reported, which shows the window also out of the tray.
        EXPECT_EQ(title(), "Error Could not copy HTM file");
        EXPECT_TRUE(window->form.visible());
        window.reset();
        // The desktop is reset so the tray round starts without the icon or state of the shown
        // round.
        desktop = HeadlessDesktop();
    }
}

TEST_F(PublishTest, PublishAgainstVsftpd) {
    if (!FtpServer::available(FtpServer::Kind::vsftpd)) GTEST_SKIP() << "vsftpd missing";
    server = FtpServer::vsftpd(ftp_root.path());
    use_server(FtpServer::kVsftpdUser, "me@example.com");
    // vsftpd run by the test is not chrooted: name the served folder in full.
    settings.values["Remote_Path"] = ftp_root.path().string();
    start();
    // Clicking the tray menu's Online item publishes and leaves the item checked.
    c().shell.mnuAutoOnline->click();
    ASSERT_TRUE(fs::exists(ftp_root / "vask.htm")) << title() << "\n" << server->log_text();
    EXPECT_EQ(read_bytes(ftp_root / "vask.htm"), read_bytes(work / "vask.htm"));
    EXPECT_TRUE(c().shell.mnuAutoOnline->checked());
}

// "Passive Mode": a server that refuses PORT, as one behind a router's or
// firewall's rules would have to, takes the page both ways.
TEST_F(PublishTest, PassiveModePublishesAndCopiesToTheLocalSystemWhereActiveFails) {
    if (!FtpServer::available(FtpServer::Kind::vsftpd)) GTEST_SKIP() << "vsftpd missing";
    // This vsftpd refuses PORT, so only a passive transfer can move the page.
    server = FtpServer::vsftpd(ftp_root.path(), FtpServer::DataMode::passive);
    use_server(FtpServer::kVsftpdUser, "me@example.com");
    settings.values["Remote_Path"] = ftp_root.path().string();
    settings.values["FTP_Passive"] = "1";
    start();
    ASSERT_EQ(c().vask.vaskchkPassive->value(), 1);  // loaded with the page's keys
    c().vask.vaskcmdAutomaticOn->click();
    ASSERT_TRUE(fs::exists(ftp_root / "vask.htm")) << title() << "\n" << server->log_text();
    const std::string online = read_bytes(work / "vask.htm");
    EXPECT_EQ(read_bytes(ftp_root / "vask.htm"), online);
    // The published address is the local end of the control connection.
    EXPECT_NE(online.find("<!IP=127.0.0.1>"), std::string::npos);
    EXPECT_EQ(title(), "Vask = 127.0.0.1");
    // No PORT command may appear in passive mode.
    for (const std::string& command : server->commands()) EXPECT_NE(command.rfind("PORT", 0), 0u) << command;
    // After USER, PASS and PWD, the fourth command is EPSV.
    EXPECT_EQ(server->commands().at(3), "EPSV");

    // "To Local System": the remote path names the file.
    write_bytes(ftp_root / "remote.htm", "<html>from the server</html>");
    // vsftpd is not chrooted, so the remote file is named by its full path.
    c().vask.vasktxtRemoteFile->set_text((ftp_root / "remote.htm").string());
    c().vask.vaskchkLocalTransfer->set_value(true);
    c().vask.vaskcmdAutomaticOn->click();
    EXPECT_EQ(read_bytes(work / "vask.htm"), "<html>from the server</html>") << title();

    // The box cleared: PORT, refused.
    c().vask.vaskchkPassive->set_value(0);
    c().vask.vaskchkRemoteTransfer->set_value(true);
    // The remote path goes back to the folder, so the upload below stores vask.htm there again.
    c().vask.vasktxtRemoteFile->set_text(ftp_root.path().string());
    c().vask.vaskcmdAutomaticOn->click();
    EXPECT_EQ(title(), "Error Could not copy HTM file");
    // The failed upload leaves the earlier online page on the server unchanged.
    EXPECT_EQ(read_bytes(ftp_root / "vask.htm"), online);
    EXPECT_EQ(server->commands().back().rfind("PORT ", 0), 0u) << server->commands().back();
    // After the refused PORT, the client's data listener is closed.
    EXPECT_FALSE(window->publisher().vaskSocket2.listening());
}

// In each row passive mode fails, and the failure must be reported as a failed copy. Only the
// listed commands may follow PWD: the client must stop after EPSV and PASV are both refused, and
// after a data connect fails.
TEST_F(PublishTest, PassiveModeFailuresAreTheCopysReport) {
    struct Case {
        const char* what;
        FtpScript script;
        std::vector<std::string> sent;  // after USER, PASS, PWD
    } cases[] = {
        {"EPSV and PASV refused",
         FtpScript().reply("EPSV", {send("500 Unknown\r\n")}).reply("PASV", {send("502 Not here\r\n")}),
         {"EPSV", "PASV"}},
        {"nothing listens at the port", FtpScript().reply("EPSV", {send("229 Ok (|||1|)\r\n")}), {"EPSV"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        server = FtpServer::scripted(ftp_root.path(), row.script.json());
        use_server("joe", "secret");
        settings.values["FTP_Passive"] = "1";
        start();
        window->publisher().PublishOnline();
        EXPECT_EQ(title(), "Error Could not copy HTM file");
        std::vector<std::string> commands = server->commands();
        // The first three commands are USER, PASS and PWD, so the comparison starts at index 3.
        EXPECT_EQ(std::vector<std::string>(commands.begin() + 3, commands.end()), row.sent);
        EXPECT_FALSE(window->publisher().vaskSocket2.connected());
        EXPECT_EQ(panel(1), "Disconnected");
        EXPECT_TRUE(c().vask.vaskcmdAutomaticOn->enabled());
        EXPECT_FALSE(desktop.busy);
        EXPECT_FALSE(fs::exists(ftp_root / "vask.htm"));
        window.reset();
        server.reset();
    }
}

// Without a server.
using VaskPageTest = WindowTest;

// The name is the remote path, a slash, and the base name of the local file, taken after the last
// '/' or '\'. For example, "" and "vask.htm" give "/vask.htm". "www/" and "dir/" give "www" + "/"
// + "/" + "", that is "www//", since the base name is empty and the remote's slash is kept. Parent
// steps and non-ASCII names pass through only as the base name.
TEST(RemoteName, RemotePathSlashBaseName) {
    struct Case {
        const char* remote;
        const char* local;
        const char* name;
    } cases[] = {
        {"/www", "vask.htm", "/www/vask.htm"},
        {"", "vask.htm", "/vask.htm"},
        {"/www", "/tmp/x/page.htm", "/www/page.htm"},
        {"/www", "../../etc/passwd", "/www/passwd"},
        {"/www", "..\\..\\page.htm", "/www/page.htm"},
        {"www/", "dir/", "www//"},
        {"/www", "\u00e9t\u00e9/caf\u00e9.htm", "/www/caf\u00e9.htm"},
    };
    for (const Case& row : cases) EXPECT_EQ(upload_remote_name(row.remote, row.local), row.name) << row.local;
}

// Saving writes exactly these fourteen keys in this order. STUN_Server is not among them.
TEST_F(VaskPageTest, SaveWritesItsFourteenKeysInOrder) {
    start();
    // The password has spaces and '=', so the check below shows it is stored exactly as typed.
    c().vask.vaskPassword->set_text(" p=w ");
    c().vask.vaskchkTray->set_value(1);
    // Earlier writes are cleared, so only the Save click's writes are compared.
    settings.writes.clear();
    c().vask.vaskcmdSave->click();
    EXPECT_EQ(settings.written_keys(),
              (std::vector<std::string>{"FTP_Server", "FTP_ServerIP", "User", "vaskPassword", "Local_File",
                                        "Remote_Path", "Manual", "AutoOffline", "Tray", "TimerDelayTime",
                                        "AutoOnline", "FTP_Passive", "FTP_TLS", "PublicAddress"}));
    EXPECT_EQ(settings.values["vaskPassword"], " p=w ");  // as typed, untrimmed
    EXPECT_EQ(settings.values["Tray"], "1");
    EXPECT_EQ(settings.values["Manual"], "0");
}

// Of the texts "", "7" and "70", the checks leave two warnings. The first has the range 1 - 60 in
// its text, the program's title and only an OK button. The field keeps "70" instead of being
// reset.
TEST_F(VaskPageTest, DelayFieldCheckWarnsOnEveryInvalidText) {
    start();
    c().vask.vasktxtTimerDelayTime->set_text("");
    c().vask.vasktxtTimerDelayTime->type("7");
    c().vask.vasktxtTimerDelayTime->type("0");  // 70
    ASSERT_EQ(desktop.message_boxes.size(), 2u);
    EXPECT_EQ(desktop.message_boxes[0].text, "Delay does not contain a valid number...  1 - 60");
    EXPECT_EQ(desktop.message_boxes[0].title, "Vask");
    EXPECT_EQ(desktop.message_boxes[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(c().vask.vasktxtTimerDelayTime->text(), "70");
}

}  // namespace
}  // namespace vask::test
