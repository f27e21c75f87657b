// The program itself, started as a child process with a temporary settings
// folder and working folder: its options, and the window it draws offscreen
// and on a real X server (Xvfb).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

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

// An X server of our own for one test, stopped by its process id.
class Xvfb {
public:
    Xvfb() {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        // -displayfd: the display number is written to descriptor 3 once it listens.
        test::ChildOptions options;
        options.fd3 = ready[1];
        process_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                                     "1024x768x24"},
            options);
        close(ready[1]);
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        char c;
        // Xvfb prints its number and a line break when it is ready.
        while (poll(&p, 1, 30000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<test::ChildProcess> process_;
    std::string display_;
};

TEST(VaskProgram, DrawsItsWindowOnAnXServer) {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb server;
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
