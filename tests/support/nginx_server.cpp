#include "nginx_server.h"  // next to this file: the benchmarks build it in too

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ftp_server.h"

namespace vask::test {

namespace fs = std::filesystem;

namespace {

constexpr int kStartLimitMs = 10'000;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string configuration(const fs::path& work, const fs::path& root, const std::string& address) {
    const std::string w = work.string();
    return "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "pid " + w + "/nginx.pid;\n"
           "error_log " + w + "/error.log info;\n"
           "events { worker_connections 256; }\n"
           "http {\n"
           "    access_log " + w + "/access.log;\n"
           "    client_body_temp_path " + w + "/temp/body;\n"
           "    proxy_temp_path " + w + "/temp/proxy;\n"
           "    fastcgi_temp_path " + w + "/temp/fastcgi;\n"
           "    uwsgi_temp_path " + w + "/temp/uwsgi;\n"
           "    scgi_temp_path " + w + "/temp/scgi;\n"
           "    types { text/html htm html; }\n"
           "    default_type application/octet-stream;\n"
           "    server {\n"
           "        listen " + address + ":80;\n"
           "        root " + root.string() + ";\n"
           "    }\n"
           "}\n";
}

}  // namespace

bool NginxServer::available() { return ::access(kProgram, X_OK) == 0 && ::geteuid() == 0; }

NginxServer::NginxServer(const fs::path& root) {
    std::string pattern = (fs::temp_directory_path() / "vask-nginx-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    work_ = pattern;
    fs::create_directories(work_ / "temp");
    const fs::path config = work_ / "nginx.conf";
    const fs::path output = work_ / "output.log";
    std::string failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        address_ = fresh_loopback_address(kPort);
        std::ofstream(config, std::ios::binary | std::ios::trunc)
            << configuration(work_, fs::absolute(root), address_);
        ChildOptions options;
        options.output_file = output.string();
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{kProgram, "-p", work_.string() + "/", "-c", config.string()}, options);
        if (process_->wait_for_port(address_, kPort, ChildProcess::Protocol::tcp, kStartLimitMs)) return;
        failure = read_text(output) + read_text(work_ / "error.log");
        stop();
    }
    std::error_code ignored;
    fs::remove_all(work_, ignored);
    throw std::runtime_error("nginx did not start: " + failure);
}

NginxServer::~NginxServer() {
    stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

void NginxServer::stop() {
    if (process_) process_->stop();
    process_.reset();
}

std::string NginxServer::error_log() const { return read_text(work_ / "error.log"); }

std::string NginxServer::access_log() const { return read_text(work_ / "access.log"); }

}  // namespace vask::test
