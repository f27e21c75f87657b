// The program itself, started as a child process with a temporary settings
// folder and working folder: its options, and the window it draws offscreen
// and on a real X server (Xvfb).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop_session.h"
#include "picture_facts.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/saturated_listener.h"
#include "support/temp_dir.h"

namespace vask {
namespace {

using test::ChildResult;
using test::run_child;

const std::string kProgram = VASK_BINARY;
const std::filesystem::path kOutput = VASK_GUI_OUTPUT_DIR;

TEST(VaskProgram, HelpAndVersionNeedNoDisplay) {
    test::TempDir dir;
    std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "no-such-platform"}, {"DISPLAY", ""}};
    ChildResult version = run_child({kProgram, "--version"}, env, dir.path().string());
    EXPECT_TRUE(version.exited);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vask ") + VASK_VERSION + "\n");
    ChildResult help = run_child({kProgram, "--help"}, env, dir.path().string());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: vask", 0), 0u) << help.out;
    ChildResult wrong = run_child({kProgram, "--no-such-option"}, env, dir.path().string());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("unknown option --no-such-option"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "VASK"));
}

TEST(VaskProgram, WithoutADisplayItSaysWhatIsMissingInOneLineAndEndsWithStatusOne) {
    test::TempDir dir;
    std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                           {"HOME", dir.path().string()},
                                           {"XDG_CONFIG_HOME", dir.path().string()}};
    ChildResult run = run_child({kProgram}, env, dir.path().string());
    ASSERT_TRUE(run.exited) << "ended by a signal: " << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vask: no display: neither DISPLAY nor WAYLAND_DISPLAY is set "
                       "(QT_QPA_PLATFORM=offscreen runs without one)\n");
    // Asked for X alone, only DISPLAY counts.
    env["QT_QPA_PLATFORM"] = "xcb";
    env["WAYLAND_DISPLAY"] = "wayland-0";
    run = run_child({kProgram}, env, dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no display: DISPLAY is not set"), std::string::npos) << run.err;

    // A display that nobody serves: Qt's fatal error becomes one line and status 1, not an abort.
    int number = 90;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    env["DISPLAY"] = ":" + std::to_string(number);
    run = run_child({kProgram}, env, dir.path().string());
    ASSERT_TRUE(run.exited) << "ended by a signal: " << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("vask: cannot open the window: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(env["DISPLAY"]), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "VASK")) << "nothing was started";
}

TEST(VaskProgram, SaysWhereItReadsADataFileFrom) {
    test::TempDir dir;
    std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}};
    ChildResult run = run_child({kProgram, "--data-file", "readme.txt"}, env, dir.path().string());
    EXPECT_EQ(run.status, 0);
    // Not installed: the source tree's copy.
    EXPECT_EQ(run.out, std::string(VASK_SOURCE_DIR) + "/resources/readme.txt\n");
    std::ofstream(dir / "readme.txt") << "mine\r\n";
    run = run_child({kProgram, "--data-file", "readme.txt"}, env, dir.path().string());
    EXPECT_EQ(run.out, "readme.txt\n");
}

// Starts the program on its first run (no settings yet) and has it save its
// window as first drawn.
ChildResult screenshot(const test::TempDir& dir, const std::filesystem::path& png,
                       std::map<std::string, std::string> env) {
    env["XDG_CONFIG_HOME"] = dir.path().string();
    env["HOME"] = dir.path().string();
    std::filesystem::remove(png);
    return run_child({kProgram, "--screenshot", png.string()}, env, dir.path().string());
}

TEST(VaskProgram, DrawsItsWindowOffscreenAndKeepsItsSettingsInTheXdgFolder) {
    test::TempDir dir;
    auto png = kOutput / "vask-offscreen.png";
    ChildResult run = screenshot(dir, png, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    test::PictureFacts facts = test::picture_facts(png.string());
    EXPECT_EQ(facts.width, 512);
    EXPECT_EQ(facts.height, 382);
    EXPECT_GT(facts.colours, 16) << "a blank window";
    // Start-up saves a few values back as it loads them: into the folder given.
    EXPECT_TRUE(std::filesystem::exists(dir / "VASK" / "VASK.ini"));
}

// "Online On Startup" with a server whose connects hang: the window is drawn
// at once, not when the publish gives up (a minute for each of its connects).
TEST(VaskProgram, DrawsItsWindowAtOnceWhileTheStartUpPublishWaits) {
    if (geteuid() != 0) GTEST_SKIP() << "the silent server's port 21 needs root";
    test::SaturatedListener silent(test::fresh_loopback_address(), 21);
    ASSERT_TRUE(silent.saturated());
    test::TempDir dir;
    std::filesystem::create_directories(dir / "VASK");
    test::write_bytes(dir / "VASK" / "VASK.ini", "[Startup]\nFTP_ServerIP=" + silent.address() +
                                                     "\nUser=joe\nAutoOnline=1\nTimerDelayTime=1\n");
    ChildResult run = run_child({"/usr/bin/setpriv", "--bounding-set", "-sys_time", "--inh-caps", "-all", kProgram,
                                 "--exit-when-shown"},
                                {{"QT_QPA_PLATFORM", "offscreen"},
                                 {"XDG_CONFIG_HOME", dir.path().string()},
                                 {"HOME", dir.path().string()}},
                                dir.path().string(), 30000);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    double shown_ms = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "shown %lf ms", &shown_ms), 1) << run.out;
    // Well under a second on an idle machine; the margin is for a busy one.
    EXPECT_LT(shown_ms, 10000.0);
}

TEST(VaskProgram, DrawsItsWindowOnAnXServer) {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    test::Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    test::TempDir dir;
    auto png = kOutput / "vask-xvfb.png";
    ChildResult run = screenshot(dir, png, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.display()}});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    test::PictureFacts facts = test::picture_facts(png.string());
    EXPECT_EQ(facts.width, 512);
    EXPECT_EQ(facts.height, 382);
    EXPECT_GT(facts.colours, 16) << "a blank window";
}

}  // namespace
}  // namespace vask
