// The friend lookup's clipboard, end to end through the desktop program on
// a real X server: the program (with its settings seeded in a temporary
// folder) is driven over the accessibility bus, a friend button pressed, and
// the clipboard read back by another program (xclip) while it owns it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "xvfb.h"

namespace vask {
namespace {

namespace fs = std::filesystem;

bool tools_present() {
    for (const char* tool :
         {"/usr/bin/Xvfb", "/usr/bin/xclip", "/usr/bin/dbus-run-session", "/usr/bin/setpriv"})
        if (::access(tool, X_OK) != 0) return false;
    return std::system("/usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1") == 0;
}

TEST(FriendClipboard, AnOnlineFriendsAddressReachesTheXClipboard) {
    if (!tools_present() || !test::NginxServer::available())
        GTEST_SKIP() << "needs root, nginx, Xvfb, xclip, dbus and python3-pyatspi";
    test::TempDir www;
    std::ofstream(www / "vask.htm", std::ios::binary)
        << "<!STATUS=ONLINE>\r\n<!TIME=1:00:00 PM>\r\n<!IP=10.1.2.3>\r\n<!USER=joe>\r\n<!VERSION=2.2>\r\n";
    test::NginxServer web(www.path());

    test::TempDir home;
    fs::create_directories(home / "VASK");
    std::ofstream(home / "VASK" / "VASK.ini", std::ios::binary)
        << "[Startup]\nKeluHostName0=" << web.url("/vask.htm") << "\nKeluuserVar0=Joe\nKeluClipboard=1\n";

    test::Xvfb x_server((home / "xvfb.log").string());
    ASSERT_FALSE(x_server.display().empty()) << "Xvfb did not start";
    const std::map<std::string, std::string> env{
        {"DISPLAY", x_server.display()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
        {"XDG_CONFIG_HOME", home.path().string()},
        {"HOME", home.path().string()},
    };
    const std::string driver = std::string(VASK_TEST_SOURCE_DIR) + "/gui/press_friend_button.py";
    test::ChildResult run = test::run_child(
        {"/usr/bin/dbus-run-session", "--", "/usr/bin/python3", driver, "--caption", "Joe", "--expect",
         "is ONLINE", "--", "/usr/bin/setpriv", "--bounding-set", "-sys_time", "--inh-caps", "-all",
         VASK_BINARY},
        env, home.path().string(), 180'000);
    std::ifstream x_log(home / "xvfb.log");
    const std::string x_output((std::istreambuf_iterator<char>(x_log)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 0) << run.err << "\nX server:\n" << x_output;
    EXPECT_NE(run.out.find("STATUS joe is ONLINE   10.1.2.3  Since  1:00:00 PM\n"), std::string::npos)
        << run.out << run.err;
    EXPECT_NE(run.out.find("CLIPBOARD 10.1.2.3\n"), std::string::npos) << run.out << run.err;
}

}  // namespace
}  // namespace vask
