// The Debian package as a user installs it: made with cpack from this build,
// unpacked into a folder of its own (dpkg -x), and the installed program
// started from there, finding its files in the installed share/vask.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "desktop_session.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vask {
namespace {

namespace fs = std::filesystem;
using test::ChildResult;
using test::run_child;

bool has_tools() {
    for (const char* tool : {"/usr/bin/cpack", "/usr/bin/dpkg-deb", "/usr/bin/dpkg-shlibdeps"})
        if (!fs::exists(tool)) return false;
    return true;
}

// The package is made once for the tests here.
class DebianPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!has_tools()) return;
        out = new test::TempDir;
        made = run_child({"/usr/bin/cpack", "-G", "DEB", "-B", out->path().string(), "--config",
                          std::string(VASK_BUILD_DIR) + "/CPackConfig.cmake"},
                         {}, VASK_BUILD_DIR, 240000);
        for (const auto& entry : fs::directory_iterator(out->path()))
            if (entry.path().extension() == ".deb") deb = entry.path();
    }
    static void TearDownTestSuite() {
        delete out;
        out = nullptr;
    }
    void SetUp() override {
        if (!has_tools()) GTEST_SKIP() << "cpack, dpkg-deb and dpkg-shlibdeps are needed (dpkg-dev)";
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        ASSERT_FALSE(deb.empty()) << made.out;
    }
    std::string deb_info(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/dpkg-deb"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildResult run = run_child(argv, {}, "");
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    static inline test::TempDir* out = nullptr;
    static inline ChildResult made;
    static inline fs::path deb;
};

TEST_F(DebianPackage, CarriesTheProgramItsPluginItsFilesAndItsDesktopEntryWithDependencies) {
    EXPECT_EQ(deb.filename().string().rfind(std::string("vask_") + VASK_VERSION + "_", 0), 0u) << deb;
    std::string listing = deb_info({"--contents", deb.string()});
    for (const char* file : {"./usr/bin/vask", "./usr/lib/vask/vask-sound.so", "./usr/share/vask/readme.txt",
                             "./usr/share/vask/TimeServer.txt", "./usr/share/vask/HOSTS.SAM",
                             "./usr/share/vask/vask.wav", "./usr/share/applications/vask.desktop",
                             "./usr/share/icons/hicolor/32x32/apps/vask.png"})
        EXPECT_NE(listing.find(std::string(file) + "\n"), std::string::npos) << file << "\n" << listing;
    // From dpkg-shlibdeps: the Qt libraries the program and the plugin are linked with.
    std::string depends = deb_info({"--field", deb.string(), "Depends"});
    EXPECT_NE(depends.find("libqt6widgets6"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libqt6multimedia6"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    EXPECT_EQ(deb_info({"--field", deb.string(), "Package"}), "vask\n");
}

TEST_F(DebianPackage, TheInstalledProgramStartsAndReadsItsFilesFromShareVask) {
    test::TempDir root;
    ChildResult unpacked = run_child({"/usr/bin/dpkg", "-x", deb.string(), root.path().string()}, {}, "");
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    const std::string program = (root / "usr" / "bin" / "vask").string();
    const fs::path share = root / "usr" / "share" / "vask";
    test::TempDir home;
    std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "offscreen"}, {"HOME", home.path().string()},
                                           {"XDG_CONFIG_HOME", home.path().string()}};

    ChildResult version = run_child({program, "--version"}, env, home.path().string());
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("vask ") + VASK_VERSION + "\n");
    // The window itself, offscreen: the installed program loads its libraries and draws.
    ChildResult drawn = run_child({program, "--screenshot", (home / "shot.png").string()}, env,
                                  home.path().string());
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(fs::exists(home / "shot.png"));

    // Started from a folder without its files (the home folder, as from the
    // desktop's menu), it reads the installed ones.
    ChildResult where = run_child({program, "--data-file", "readme.txt"}, env, home.path().string());
    EXPECT_EQ(where.out, (share / "readme.txt").string() + "\n");

    // The help view shows the installed readme.txt (made recognisable here).
    test::DesktopSession session;
    if (!session.unavailable().empty()) GTEST_SKIP() << session.unavailable();
    test::write_bytes(share / "readme.txt", "The installed readme.\r\n");
    auto vask = session.start_program(home.path(), {}, program);
    test::Atspi help = session.atspi(vask->pid(), {"press|page tab=About", "press|push button=Help",
                                                   "wait|text=Help Window", "text|text=Help Window"});
    ASSERT_TRUE(help.ok) << help.error << "\n" << test::read_bytes(home / "program.log");
    EXPECT_EQ(help.text(3), "The installed readme.\n");
}

}  // namespace
}  // namespace vask
