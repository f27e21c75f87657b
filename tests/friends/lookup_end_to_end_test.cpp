// The whole loop in one window: publishing by FTP (vsftpd) into the folder a
// web server (nginx) serves, then looking the user up through a friend
// button, as a friend's copy of the program would.
#include <filesystem>
#include <memory>

#include "support/current_dir.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;

// The value of a marker line "<!NAME=value>" in a page.
std::string marker(const std::string& page, const std::string& name) {
    const std::size_t at = page.find("<!" + name + "=");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 3;
    return page.substr(from, page.find('>', from) - from);
}

class LookupEndToEnd : public WindowTest {
protected:
    TempDir work;      // the program's current folder
    TempDir www;       // the FTP server's folder, which the web server serves
    std::unique_ptr<CurrentDir> here;
    std::unique_ptr<FtpServer> ftp;
    std::unique_ptr<NginxServer> web;

    void SetUp() override {
        if (!FtpServer::available(FtpServer::Kind::vsftpd) || !NginxServer::available())
            GTEST_SKIP() << "needs root, vsftpd and nginx";
        here = std::make_unique<CurrentDir>(work.path());
        ftp = FtpServer::vsftpd(www.path());
        web = std::make_unique<NginxServer>(www.path());
        settings.values["TimerDelayTime"] = "1";
        settings.values["FTP_ServerIP"] = ftp->address();
        settings.values["User"] = FtpServer::kVsftpdUser;
        settings.values["vaskPassword"] = "me@example.com";
        settings.values["Remote_Path"] = www.path().string();  // vsftpd here is not chrooted
        // The friend on button 0 is this very user.
        settings.values["KeluHostName0"] = web->url("/vask.htm");
        settings.values["KeluuserVar0"] = "Me";
        settings.values["KeluClipboard"] = "1";
    }
    std::string status() { return c().kelu.kelulblStatus->caption(); }
};

TEST_F(LookupEndToEnd, PublishedOnlineThenOffline) {
    start();
    window->publisher().PublishOnline();
    ASSERT_TRUE(fs::exists(www / "vask.htm")) << window->form.caption() << "\n" << ftp->log_text();
    const std::string online = read_bytes(www / "vask.htm");
    const std::string address = marker(online, "IP");
    ASSERT_FALSE(address.empty());

    c().shell.SSTab1->set_tab(int(Tab::Kelu));
    c().kelu.kelucmdButton[0]->click();
    EXPECT_EQ(status(), "anonymous is ONLINE   " + address + "  Since  " + marker(online, "TIME"));
    EXPECT_EQ(desktop.clipboard, address);
    EXPECT_EQ(c().kelu.kelutxtSourceView->text(), online);
    EXPECT_TRUE(c().kelu.kelufraButtons->enabled());
    EXPECT_FALSE(window->friends().keluSocket1.connected());

    window->publisher().PublishOffline();
    const std::string offline = read_bytes(www / "vask.htm");
    ASSERT_NE(offline.find("<!STATUS=OFFLINE>"), std::string::npos) << window->form.caption();
    c().kelu.kelucmdButton[0]->click();
    EXPECT_EQ(status(), "anonymous is OFFLINE  Since  " + marker(offline, "TIME"));
    EXPECT_EQ(desktop.clipboard, "OFFLINE");
    EXPECT_NE(web->access_log().find("GET /vask.htm"), std::string::npos);
}

}  // namespace
}  // namespace vask::test
