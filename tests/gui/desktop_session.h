#pragma once
// A desktop of its own for a test that runs the real program: an X server
// (Xvfb), a private D-Bus session with the accessibility bus, and the program
// started on them with its right to set the clock taken away. Assistive
// technology reaches the program through atspi_driver.py, as a screen reader
// or an on-screen keyboard would: by role and name, without pixel coordinates.
//
//     test::DesktopSession desktop;
//     auto vask = desktop.start_program(dir);      // settings and files in dir
//     test::Atspi at = desktop.atspi(vask->pid(), {"press|page tab=About", "press|push button=Help",
//                                                  "wait|text=Help Window", "text|text=Help Window"});
//     ASSERT_TRUE(at.ok) << at.error;
//     at.text(3)  // the help text
//
// Everything is stopped by its process id when the session ends.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "xvfb.h"

namespace vask::test {

// What atspi_driver.py answered: one result per command that succeeded (as
// the driver wrote it, escaped), and the first failure.
struct Atspi {
    bool ok = false;
    std::vector<std::string> raw;
    std::string error;

    // Result i as text, or as the list it is ("" and {} when there is none).
    std::string text(size_t i) const;
    std::vector<std::string> list(size_t i) const;
};

class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Empty when everything is there; else what is missing, for GTEST_SKIP.
    std::string unavailable() const { return unavailable_; }
    // DISPLAY, DBUS_SESSION_BUS_ADDRESS and the accessibility switch.
    const std::map<std::string, std::string>& env() const { return env_; }

    // Starts the program (the built one unless another is named) in folder,
    // which is also its home and settings folder; output goes to
    // folder/program.log; env is added to the session's. It runs as
    //   setpriv --bounding-set -sys_time --inh-caps -all PROGRAM ARGS
    std::unique_ptr<ChildProcess> start_program(const std::filesystem::path& folder,
                                                const std::vector<std::string>& args = {},
                                                const std::string& program = "",
                                                const std::map<std::string, std::string>& env = {});

    // Runs the driver's commands against the program with that process id.
    Atspi atspi(int pid, const std::vector<std::string>& commands) const;

private:
    std::string unavailable_;
    TempDir runtime_;  // XDG_RUNTIME_DIR of the session: the accessibility bus's socket
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<Xvfb> x_;
    std::map<std::string, std::string> env_;
};

}  // namespace vask::test
