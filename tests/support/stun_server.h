#pragma once
// STUN servers for the tests and benchmarks, each a child process on UDP port
// 3478 of a loopback address of its own (127.a.b.c, chosen afresh), stopped
// by its process id when the object goes.
//
// coturn (turnserver) runs STUN only, without TLS, DTLS, its command line
// interface or authentication, with its pid file, log and database in a
// folder of its own: it touches no file of this machine's.
//
// The scripted server (scripted_stun_server.py beside this file) answers as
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

class StunServer {
public:
    static constexpr int kPort = 3478;

    static bool coturn_available();
    // The command line of coturn on address:kPort, its files in work_dir
    // (for a server started elsewhere, such as inside a network namespace).
    // With a second address it listens there too and answers the change
    // requests of NAT behaviour discovery (from the other address and port).
    static std::vector<std::string> coturn_command(const std::string& address,
                                                   const std::filesystem::path& work_dir,
                                                   const std::string& alternate_address = "");

    static std::unique_ptr<StunServer> coturn();
    // script: the JSON list of scripted_stun_server.py.
    static std::unique_ptr<StunServer> scripted(const std::string& script);

    ~StunServer();
    StunServer(const StunServer&) = delete;
    StunServer& operator=(const StunServer&) = delete;

    const std::string& address() const { return address_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    void stop();

    // The scripted server: every request received so far, with its arrival
    // time in seconds since the epoch.
    struct Request {
        double at = 0;
        std::string bytes;
    };
    std::vector<Request> requests() const;
    std::string output() const;

private:
    explicit StunServer(std::filesystem::path work);
    void launch(const std::vector<std::string>& argv);

    std::filesystem::path work_;
    std::string address_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace vask::test
