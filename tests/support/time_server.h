#pragma once
// Time servers for the tests and benchmarks, each a child process on UDP port
// 123 of a loopback address of its own (127.a.b.c, chosen afresh), stopped by
// its process id when the object goes. Port 123 needs root.
//
// chronyd runs with a configuration of its own (port 123, bindaddress, allow
// 127.0.0.0/8, local stratum 8, no command port, its own pidfile and
// driftfile) and ALWAYS with -x: it never touches this machine's clock. It
// serves this machine's clock, so a client's true offset from it is 0.
//
// The scripted server (scripted_sntp_server.py beside this file) answers as
// its script says; see that file for the script's form.
//
// No dependency on GoogleTest: failures to start throw std::runtime_error
// with the server's own output.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace vask::test {

class TimeServer {
public:
    static constexpr int kPort = 123;

    // The chronyd to run: /usr/sbin/chronyd, else the one scripts/install-test-tools
    // unpacked into .test-tools/; "" when there is none.
    static std::string chronyd_path();

    static std::unique_ptr<TimeServer> chronyd();
    // script: the JSON list of scripted_sntp_server.py.
    static std::unique_ptr<TimeServer> scripted(const std::string& script);

    ~TimeServer();
    TimeServer(const TimeServer&) = delete;
    TimeServer& operator=(const TimeServer&) = delete;

    const std::string& address() const { return address_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    void stop();
    // The scripted server: every request received so far, as raw bytes.
    std::vector<std::string> requests() const;
    std::string output() const;

private:
    explicit TimeServer(std::filesystem::path work);
    void launch(const std::vector<std::string>& argv, bool chrony);

    std::filesystem::path work_;
    std::string address_;
    std::unique_ptr<ChildProcess> process_;
};

// A loopback address where nothing is bound to UDP port 123.
std::string fresh_time_server_address();

}  // namespace vask::test
