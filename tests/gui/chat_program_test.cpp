// The program itself chatting with itself: on an X server of its own (Xvfb)
// and a session bus of its own, a driver presses "Connect" through the
// accessibility bus, types a line on the keyboard, and reads the receive box.
// The program connects to its own listener on 127.0.0.1, so the greeting and
// the typed line come back into its receive box.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "xvfb.h"

namespace vask {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using test::ChildResult;

const std::string kProgram = VASK_BINARY;
const std::string kDriver = VASK_TEST_SOURCE_DIR "/gui/chat_program_driver.py";

// The first line the child prints, within limit_ms.
std::string first_line(int fd, int limit_ms) {
    std::string line;
    pollfd p{fd, POLLIN, 0};
    char c;
    while (poll(&p, 1, limit_ms) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// A port nothing listens on at any address.
int free_port() {
    for (int port = 20000 + int(getpid() % 9000); port < 30000; port += 7)
        if (!test::port_in_use("0.0.0.0", port, ChildProcess::Protocol::tcp) &&
            !test::port_in_use("127.0.0.1", port, ChildProcess::Protocol::tcp))
            return port;
    return 0;
}

bool installed(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

TEST(VaskProgramChat, ConnectsToItsOwnListenerAndShowsTheGreetingAndATypedLine) {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/dbus-daemon", "/usr/bin/dbus-send",
                             "/usr/bin/setpriv", "/usr/bin/python3", "/usr/libexec/at-spi-bus-launcher"})
        if (!installed(tool)) GTEST_SKIP() << tool << " is not installed";
    test::TempDir dir;
    if (test::run_child({"/usr/bin/python3", "-c", "import pyatspi"}, {}, dir.path().string()).status != 0)
        GTEST_SKIP() << "python3-pyatspi is not installed";

    test::Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const int port = free_port();
    ASSERT_NE(port, 0);
    fs::create_directories(dir / "VASK");
    std::ofstream(dir / "VASK" / "VASK.ini") << "[Startup]\nchatPort=" << port << "\n";
    fs::create_directories(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);

    // Everything of this test's desktop session stays in its folder.
    std::map<std::string, std::string> env{{"DISPLAY", server.display()},
                                           {"HOME", dir.path().string()},
                                           {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                           {"XDG_CONFIG_HOME", dir.path().string()}};
    test::ChildOptions bus_options;
    bus_options.env = env;
    bus_options.pipe_stdout = true;
    bus_options.output_file = (dir / "bus.log").string();
    ChildProcess bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"}, bus_options);
    const std::string bus_address = first_line(bus.stdout_fd(), 10000);
    ASSERT_FALSE(bus_address.empty()) << "dbus-daemon did not start";
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_address;
    // The program joins the accessibility bus once it is there: start it first.
    ChildResult a11y = test::run_child({"/usr/bin/dbus-send", "--session", "--dest=org.a11y.Bus",
                                        "--print-reply", "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                                       env, dir.path().string(), 30000);
    ASSERT_EQ(a11y.status, 0) << a11y.err;

    test::ChildOptions program_options;
    program_options.env = env;
    program_options.env["QT_QPA_PLATFORM"] = "xcb";
    program_options.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    program_options.cwd = dir.path().string();
    program_options.output_file = (dir / "vask.log").string();
    ChildProcess program({"/usr/bin/setpriv", "--bounding-set", "-sys_time", "--inh-caps", "-all", kProgram},
                         program_options);
    ASSERT_TRUE(program.wait_for_port("0.0.0.0", port)) << "the chat listener did not start";

    ChildResult driver = test::run_child({"/usr/bin/python3", kDriver, std::to_string(program.pid())}, env,
                                         dir.path().string(), 180000);
    EXPECT_EQ(driver.status, 0) << driver.out << driver.err;
    EXPECT_NE(driver.out.find("NoName ...  Say'ing hello at  "), std::string::npos) << driver.out;
    EXPECT_NE(driver.out.find("NoName ...  IP =  127.0.0.1\n"), std::string::npos) << driver.out;
    EXPECT_NE(driver.out.find("NoName ... hi\n"), std::string::npos) << driver.out;
    EXPECT_NE(driver.out.find("send box after Enter: []"), std::string::npos) << driver.out;
    EXPECT_TRUE(program.running()) << "the program ended";
    program.stop();
    bus.stop();
}

}  // namespace
}  // namespace vask
