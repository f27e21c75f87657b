#include "port_map_server.h"  // next to this file: the benchmarks build it in too

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "file_bytes.h"
#include "ftp_server.h"

namespace vask::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kStartLimitMs = 10'000;

std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

std::string fresh_port_map_address() {
    for (;;) {
        std::string address = fresh_loopback_address();
        if (!port_in_use(address, PortMapServer::kPort, ChildProcess::Protocol::udp)) return address;
    }
}

PortMapServer::PortMapServer(fs::path work) : work_(std::move(work)) {}

PortMapServer::~PortMapServer() {
    if (process_) process_->stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

std::unique_ptr<PortMapServer> PortMapServer::scripted(const std::string& script) {
    std::string pattern = (fs::temp_directory_path() / "vask-port-map-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    std::unique_ptr<PortMapServer> server(new PortMapServer(pattern));
    const fs::path program = fs::path(__FILE__).parent_path() / "scripted_port_map_server.py";
    std::string failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        server->address_ = fresh_port_map_address();
        ChildOptions options;
        options.output_file = (server->work_ / "output.log").string();
        server->process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{kPython, program.string(), server->address_, std::to_string(kPort), script,
                                     (server->work_ / "requests.log").string()},
            options);
        if (server->process_->wait_for_port(server->address_, kPort, ChildProcess::Protocol::udp, kStartLimitMs))
            return server;
        failure = server->output();
        server->process_->stop();
    }
    throw std::runtime_error("port-map server did not start: " + failure);
}

std::vector<std::string> PortMapServer::requests() const {
    std::vector<std::string> requests;
    std::istringstream in(read_bytes(work_ / "requests.log"));
    for (std::string line; std::getline(in, line);) requests.push_back(unhex(line));
    return requests;
}

std::string PortMapServer::output() const { return read_bytes(work_ / "output.log"); }

}  // namespace vask::test
