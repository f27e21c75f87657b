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
#include <vector>

#include "child_process.h"

namespace vask::test {

// A site of nginx with TLS: port 443, chosen by the server name a client
// sends (SNI).
struct NginxTlsSite {
    std::string name;  // server_name
    std::filesystem::path root;
    std::filesystem::path certificate;  // PEM, the chain to send
    std::filesystem::path key;
    std::string directives;  // more lines for the server block (locations, redirects)
};

class NginxServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";
    static constexpr int kPort = 80;
    static constexpr int kTlsPort = 443;

    // Whether nginx is installed and this process may listen on ports 80 and 443.
    static bool available();

    // Serves the files of root.
    explicit NginxServer(const std::filesystem::path& root);
    // TLS on port 443 of address (the caller's choice, so that certificates
    // can name it), one server block per site; the first is the default
    // site, which a handshake without a server name reaches. The access log
    // then reads "server_name \"request line\" status" a line.
    NginxServer(const std::string& address, const std::vector<NginxTlsSite>& sites);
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
    void make_work_folder();
    // Starts nginx with the configuration; true once it listens on the port.
    bool launch(const std::string& config_text, int port);
    [[noreturn]] void give_up();

    std::filesystem::path work_;  // prefix: configuration, logs, temporary files
    std::string address_;
    std::unique_ptr<ChildProcess> process_;
    std::string failure_;
};

}  // namespace vask::test
