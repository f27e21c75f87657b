#include "time_server.h"  // next to this file: the benchmarks build it in too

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

fs::path support_dir() { return fs::path(__FILE__).parent_path(); }

fs::path make_work_dir() {
    std::string pattern = (fs::temp_directory_path() / "vask-time-server-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

std::string fresh_time_server_address() {
    for (;;) {
        std::string address = fresh_loopback_address();
        if (!port_in_use(address, TimeServer::kPort, ChildProcess::Protocol::udp)) return address;
    }
}

std::string TimeServer::chronyd_path() {
    for (const fs::path& path :
         {fs::path("/usr/sbin/chronyd"), fs::path(VASK_SOURCE_DIR) / ".test-tools/chrony/usr/sbin/chronyd"}) {
        if (::access(path.c_str(), X_OK) == 0) return path.string();
    }
    return "";
}

TimeServer::TimeServer(fs::path work) : work_(std::move(work)) {}

TimeServer::~TimeServer() {
    stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

void TimeServer::stop() {
    if (process_) process_->stop();
}

std::unique_ptr<TimeServer> TimeServer::chronyd() {
    const std::string program = chronyd_path();
    if (program.empty()) throw std::runtime_error("chronyd is not installed");
    std::unique_ptr<TimeServer> server(new TimeServer(make_work_dir()));
    // -x: never set this machine's clock; -d: in the foreground; -u root: the
    // unpacked copy has no user of its own to change to.
    server->launch({program, "-x", "-d", "-u", "root", "-f", (server->work_ / "chrony.conf").string()}, true);
    return server;
}

std::unique_ptr<TimeServer> TimeServer::scripted(const std::string& script) {
    std::unique_ptr<TimeServer> server(new TimeServer(make_work_dir()));
    server->launch({kPython, (support_dir() / "scripted_sntp_server.py").string(), "{address}",
                    std::to_string(kPort), script, (server->work_ / "requests.log").string()},
                   false);
    return server;
}

void TimeServer::launch(const std::vector<std::string>& argv, bool chrony) {
    std::string failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        address_ = fresh_time_server_address();
        if (chrony) {
            write_bytes(work_ / "chrony.conf",
                       "port 123\n"
                       "bindaddress " +
                           address_ +
                           "\n"
                           "allow 127.0.0.0/8\n"
                           "local stratum 8\n"
                           "cmdport 0\n"
                           "bindcmdaddress /\n"
                           "pidfile " +
                           (work_ / "chronyd.pid").string() +
                           "\n"
                           "driftfile " +
                           (work_ / "chrony.drift").string() + "\n");
        }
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
    throw std::runtime_error("time server did not start: " + failure);
}

std::vector<std::string> TimeServer::requests() const {
    std::vector<std::string> requests;
    std::istringstream in(read_bytes(work_ / "requests.log"));
    for (std::string line; std::getline(in, line);) requests.push_back(unhex(line));
    return requests;
}

std::string TimeServer::output() const { return read_bytes(work_ / "output.log"); }

}  // namespace vask::test
