/*
 * Runs nginx as a child process from a configuration built here as text, with a fresh temporary
 * work folder as its prefix. Both constructors create that folder, and then launch writes
 * nginx.conf, spawns the program and waits for it to listen. On failure, the captured output goes
 * into failure_, and give_up removes the folder and throws. The plain constructor tries up to
 * three fresh loopback addresses, while the TLS constructor tries the caller's address once. The
 * destructor stops the process before deleting the folder.
 */
#include "nginx_server.h"  // next to this file: the benchmarks build it in too

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ftp_server.h"
#include "temp_dir.h"

namespace vask::test {

namespace fs = std::filesystem;

namespace {

// Milliseconds that launch waits for the port before it collects nginx's output and reports
// failure.
constexpr int kStartLimitMs = 10'000;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pid file, logs and every temp path go under work. A non-empty log_format must define a
// format named sites, because access_log then refers to that name.
std::string configuration(const fs::path& work, const std::string& servers, const std::string& log_format = "") {
    const std::string w = work.string();
    return "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "pid " + w + "/nginx.pid;\n"
           "error_log " + w + "/error.log info;\n"
           "events { worker_connections 256; }\n"
           "http {\n"
           + log_format +
           "    access_log " + w + "/access.log" + (log_format.empty() ? "" : " sites") + ";\n"
           "    client_body_temp_path " + w + "/temp/body;\n"
           "    proxy_temp_path " + w + "/temp/proxy;\n"
           "    fastcgi_temp_path " + w + "/temp/fastcgi;\n"
           "    uwsgi_temp_path " + w + "/temp/uwsgi;\n"
           "    scgi_temp_path " + w + "/temp/scgi;\n"
           "    types { text/html htm html; }\n"
           "    default_type application/octet-stream;\n"
           + servers +
           "}\n";
}

std::string plain_server(const fs::path& root, const std::string& address) {
    return "    server {\n"
           "        listen " + address + ":80;\n"
           "        root " + root.string() + ";\n"
           "    }\n";
}

// The sites on port 443, the first the default one.
std::string tls_servers(const std::vector<NginxTlsSite>& sites, const std::string& address) {
    std::string text;
    bool first = true;
    // Only the first site gets default_server, so a handshake with no server name or an unknown
    // one lands there. Paths are made absolute so they do not depend on how nginx resolves
    // relative ones.
    for (const NginxTlsSite& site : sites) {
        text += "    server {\n"
                "        listen " + address + ":443 ssl" + (first ? " default_server" : "") + ";\n"
                "        server_name " + site.name + ";\n"
                "        ssl_certificate " + fs::absolute(site.certificate).string() + ";\n"
                "        ssl_certificate_key " + fs::absolute(site.key).string() + ";\n"
                "        ssl_protocols TLSv1.2 TLSv1.3;\n"
                "        root " + fs::absolute(site.root).string() + ";\n"
                + site.directives +
                "    }\n";
        first = false;
    }
    return text;
}

// Which site answered what, for the tests to read.
constexpr const char* kSitesLogFormat =
    "    log_format sites '$server_name \"$request\" $status';\n";

}  // namespace

// Both checks are needed, because ports 80 and 443 are privileged and binding them needs effective
// user id 0.
bool NginxServer::available() { return ::access(kProgram, X_OK) == 0 && ::geteuid() == 0; }

NginxServer::NginxServer(const fs::path& root) {
    make_work_folder();
    // Each attempt takes a new loopback address, so a start that failed is not retried on the same
    // one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        address_ = fresh_loopback_address(kPort);
        if (launch(configuration(work_, plain_server(fs::absolute(root), address_)), kPort)) return;
    }
    give_up();
}

NginxServer::NginxServer(const std::string& address, const std::vector<NginxTlsSite>& sites) {
    make_work_folder();
    address_ = address;
    if (launch(configuration(work_, tls_servers(sites, address), kSitesLogFormat), kTlsPort)) return;
    give_up();
}

void NginxServer::make_work_folder() {
    work_ = make_temp_dir("vask-nginx");
    fs::create_directories(work_ / "temp");
}

bool NginxServer::launch(const std::string& config_text, int port) {
    const fs::path config = work_ / "nginx.conf";
    const fs::path output = work_ / "output.log";
    // trunc replaces the configuration left by an earlier attempt in the same work folder.
    std::ofstream(config, std::ios::binary | std::ios::trunc) << config_text;
    ChildOptions options;
    options.output_file = output.string();
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kProgram, "-p", work_.string() + "/", "-c", config.string()}, options);
    if (process_->wait_for_port(address_, port, ChildProcess::Protocol::tcp, kStartLimitMs)) return true;
    // Start-up errors may appear in the child's output or in nginx's error log, so both are kept.
    // stop reaps the failed child before the next attempt or give_up.
    failure_ = read_text(output) + read_text(work_ / "error.log");
    stop();
    return false;
}

void NginxServer::give_up() {
    // Removal errors are ignored so that the exception below still reports why nginx did not
    // start.
    std::error_code ignored;
    fs::remove_all(work_, ignored);
    throw std::runtime_error("nginx did not start: " + failure_);
}

NginxServer::~NginxServer() {
    stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

void NginxServer::stop() {
    // After reset, process_ is null, so later calls, including the one in the destructor, do
    // nothing.
    if (process_) process_->stop();
    process_.reset();
}

// Reads the file as it stands at the call, so repeated calls see what nginx has written since.
std::string NginxServer::error_log() const { return read_text(work_ / "error.log"); }

std::string NginxServer::access_log() const { return read_text(work_ / "access.log"); }

}  // namespace vask::test
