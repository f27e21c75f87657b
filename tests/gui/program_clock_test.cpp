// The real program, without the right to set the clock, asks a time service
// and says why when it is refused. It runs as
//     setpriv --bounding-set -sys_time --inh-caps -all vask
// on an X server of the test, with a private bus as its system bus on which
// the only time service is fake_timedated.py; chronyd (-x) on loopback is
// its time server. drive_alive_page.py presses "Get Time" through the
// accessibility bus and reads back what the window shows. Nothing here can
// reach this machine's clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_timedated.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/time_server.h"
#include "xvfb.h"

namespace vask {
namespace {

const std::string kProgram = VASK_BINARY;

// The lines of the driver's report that start with `prefix`, without it.
std::vector<std::string> lines_with(const std::string& out, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

TEST(VaskProgramClock, WithoutTheRightItAsksTheTimeServiceAndSaysWhyWhenRefused) {
    for (const char* needed : {"/usr/bin/Xvfb", "/usr/bin/setpriv", "/usr/libexec/at-spi-bus-launcher"})
        if (!std::filesystem::exists(needed)) GTEST_SKIP() << needed << " is not installed";
    if (test::TimeServer::chronyd_path().empty())
        GTEST_SKIP() << "chronyd not found (scripts/install-test-tools)";
    if (!test::FakeTimedated::available())
        GTEST_SKIP() << "needs dbus-run-session, python3-dbus and python3-gi";
    if (test::run_child({"/usr/bin/python3", "-c", "import pyatspi"}, {}, "").status != 0)
        GTEST_SKIP() << "needs python3-pyatspi";

    test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    auto server = test::TimeServer::chronyd();

    struct Case {
        const char* service;  // how the fake time service answers
        bool notify;
        const char* where;  // "panel3: " or "dialog: ", or "" for no report
        const char* why;
    };
    const Case cases[] = {
        {"polkit", false, "panel3: ",
         "Clock not set: no right to set it (CAP_SYS_TIME), and systemd-timedated said: "
         "Interactive authentication required."},
        {"ntp", true, "dialog: ",
         "Clock not set: no right to set it (CAP_SYS_TIME), and systemd-timedated said: "
         "Automatic time synchronization is enabled"},
        {"accept", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        test::TempDir home;
        std::filesystem::create_directories(home / "VASK");
        std::ofstream(home / "VASK" / "VASK.ini") << "[Startup]\nTimeServerAddress=" << server->address()
                                                  << "\nSetSysTime=1\nNotify=" << (c.notify ? 1 : 0) << "\n";
        test::ChildResult run = test::run_child(
            {"/usr/bin/dbus-run-session", "--", "/usr/bin/python3",
             std::string(VASK_TEST_SOURCE_DIR) + "/gui/drive_alive_page.py", c.service, kProgram},
            {{"DISPLAY", x.display()},
             {"XDG_CONFIG_HOME", home.path().string()},
             {"HOME", home.path().string()}},
            home.path().string(), 90'000);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // The answer is shown...
        std::vector<std::string> local = lines_with(run.out, "local: ");
        ASSERT_EQ(local.size(), 1u) << run.out;
        EXPECT_NE(local[0], "No Data Available...");
        // ...the service was asked for a shift of about nothing (chronyd serves this clock)...
        std::vector<std::string> calls = lines_with(run.out, "SetTime ");
        ASSERT_EQ(calls.size(), 1u) << run.out;
        long long shift_us = 0;
        int relative = 0, interactive = 0;
        std::istringstream(calls[0]) >> shift_us >> relative >> interactive;
        EXPECT_LT(std::llabs(shift_us), 100'000) << calls[0];
        EXPECT_EQ(relative, 1);
        EXPECT_EQ(interactive, 1);
        // ...and a refusal is said where the user looks.
        if (*c.where) {
            std::vector<std::string> report = lines_with(run.out, c.where);
            ASSERT_EQ(report.size(), 1u) << run.out;
            EXPECT_NE(report[0].find(c.why), std::string::npos) << report[0];
        } else {
            EXPECT_TRUE(lines_with(run.out, "panel3: ").empty()) << run.out;
            EXPECT_TRUE(lines_with(run.out, "dialog: ").empty()) << run.out;
        }
    }
}

}  // namespace
}  // namespace vask
