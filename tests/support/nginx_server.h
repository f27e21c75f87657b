#pragma once
// nginx for the tests and benchmarks: a web server on port 80 of a loopback
// address of its own (127.a.b.c, chosen afresh), serving one folder, with
// its own prefix, configuration, logs and temporary folders, in the
// foreground without a master process, stopped by its process id. It
// answers a version-less "GET /path" line with the bare document and closes.
// Needs root for port 80.
//
// No dependency on GoogleTest: failures to start throw std::runtime_error
// with the server's own output.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "child_process.h"

namespace vask::test {

class NginxServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";
    static constexpr int kPort = 80;

    // Whether nginx is installed and this process may listen on port 80.
    static bool available();

    // Serves the files of root.
    explicit NginxServer(const std::filesystem::path& root);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    const std::string& address() const { return address_; }
    // "http://" + address + path.
    std::string url(const std::string& path) const { return "http://" + address_ + path; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    bool running() { return process_ && process_->running(); }
    // Ends the process (SIGTERM, then SIGKILL) and reaps it.
    void stop();

    std::string error_log() const;
    std::string access_log() const;

private:
    std::filesystem::path work_;  // prefix: configuration, logs, temporary files
    std::string address_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace vask::test
