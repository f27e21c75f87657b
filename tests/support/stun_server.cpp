#include "stun_server.h"  // next to this file: the benchmarks build it in too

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
constexpr const char* kTurnserver = "/usr/bin/turnserver";
constexpr int kStartLimitMs = 10'000;

fs::path support_dir() { return fs::path(__FILE__).parent_path(); }

fs::path make_work_dir() {
    std::string pattern = (fs::temp_directory_path() / "vask-stun-server-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A loopback address where nothing is bound to the STUN port.
std::string fresh_stun_address() {
    for (;;) {
        std::string address = fresh_loopback_address();
        if (!port_in_use(address, StunServer::kPort, ChildProcess::Protocol::udp)) return address;
    }
}

}  // namespace

bool StunServer::coturn_available() { return ::access(kTurnserver, X_OK) == 0; }

std::vector<std::string> StunServer::coturn_command(const std::string& address, const fs::path& work_dir,
                                                    const std::string& alternate_address) {
    std::vector<std::string> argv = {
        kTurnserver, "-n", "-S", "--no-tls", "--no-dtls", "--no-cli", "--no-auth", "-L", address, "-p",
        std::to_string(kPort),
        // Its own files only: pid file, log (not rolled over), user database.
        "--pidfile", (work_dir / "turnserver.pid").string(),
        "--log-file", (work_dir / "turnserver.log").string(), "--simple-log", "--no-stdout-log",
        "--db", (work_dir / "turndb").string()};
    if (!alternate_address.empty()) argv.insert(argv.end(), {"-L", alternate_address});
    return argv;
}

StunServer::StunServer(fs::path work) : work_(std::move(work)) {}

StunServer::~StunServer() {
    stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

void StunServer::stop() {
    if (process_) process_->stop();
}

std::unique_ptr<StunServer> StunServer::coturn() {
    if (!coturn_available()) throw std::runtime_error("coturn (turnserver) is not installed");
    std::unique_ptr<StunServer> server(new StunServer(make_work_dir()));
    server->launch(coturn_command("{address}", server->work_));
    return server;
}

std::unique_ptr<StunServer> StunServer::scripted(const std::string& script) {
    std::unique_ptr<StunServer> server(new StunServer(make_work_dir()));
    server->launch({kPython, (support_dir() / "scripted_stun_server.py").string(), "{address}",
                    std::to_string(kPort), script, (server->work_ / "requests.log").string()});
    return server;
}

void StunServer::launch(const std::vector<std::string>& argv) {
    std::string failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        address_ = fresh_stun_address();
        std::vector<std::string> args = argv;
        for (std::string& arg : args)
            if (arg == "{address}") arg = address_;
        ChildOptions options;
        options.output_file = (work_ / "output.log").string();
        process_ = std::make_unique<ChildProcess>(args, options);
        if (process_->wait_for_port(address_, kPort, ChildProcess::Protocol::udp, kStartLimitMs)) return;
        failure = output();
        stop();
    }
    throw std::runtime_error("STUN server did not start: " + failure);
}

std::vector<StunServer::Request> StunServer::requests() const {
    std::vector<Request> requests;
    std::istringstream in(read_bytes(work_ / "requests.log"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Request request;
        std::string hex;
        fields >> request.at >> hex;
        request.bytes = unhex(hex);
        requests.push_back(request);
    }
    return requests;
}

std::string StunServer::output() const {
    return read_bytes(work_ / "output.log") + read_bytes(work_ / "turnserver.log");
}

}  // namespace vask::test
