#pragma once
// fake_timedated.py on a private bus of its own (dbus-run-session), stopped
// by its process id: the only time service a test may talk to.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace vask::test {

class FakeTimedated {
public:
    static bool available() {
        return std::filesystem::exists("/usr/bin/dbus-run-session") &&
               run_child({"/usr/bin/python3", "-c", "import dbus, gi"}, {}, "").status == 0;
    }

    explicit FakeTimedated(const std::string& mode) {
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/dbus-run-session", "--", "/usr/bin/python3",
                                     std::string(VASK_TEST_SOURCE_DIR) + "/gui/fake_timedated.py",
                                     (dir_ / "calls.log").string(), (dir_ / "ready").string(), mode});
        for (int i = 0; i < 1000 && !std::filesystem::exists(dir_ / "ready"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        address_ = text(dir_ / "ready");
    }

    // The bus address, "" when the service did not come up.
    const std::string& address() const { return address_; }
    // One line per SetTime call: "SetTime USEC RELATIVE INTERACTIVE".
    std::string calls() const { return text(dir_ / "calls.log"); }

private:
    static std::string text(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }

    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    std::string address_;
};

}  // namespace vask::test
