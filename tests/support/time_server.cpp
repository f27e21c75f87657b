/*
 * Starts time servers for tests as child processes: chronyd, taken from the system or from the
 * unpacked test tools, or a Python SNTP script kept beside this source file. Both factories make a
 * temporary folder and then call launch(), which goes through start_udp_server. For chronyd it
 * also passes a callback that rewrites chrony.conf for each loopback address tried. requests()
 * decodes the scripted server's hex log. The destructor stops the process before it removes the
 * folder.
 */
#include "time_server.h"  // next to this file: the benchmarks build it in too

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "file_bytes.h"
#include "ftp_server.h"
#include "temp_dir.h"
#include "udp_server.h"

namespace vask::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

fs::path support_dir() { return fs::path(__FILE__).parent_path(); }

}  // namespace

std::string fresh_time_server_address() {
    return fresh_loopback_address(TimeServer::kPort, ChildProcess::Protocol::udp);
}

std::string TimeServer::chronyd_path() {
    // The first executable found wins, so an installed chronyd comes before the copy under the
    // source tree.
    for (const fs::path& path :
         {fs::path("/usr/sbin/chronyd"), fs::path(VASK_SOURCE_DIR) / ".test-tools/chrony/usr/sbin/chronyd"}) {
        if (::access(path.c_str(), X_OK) == 0) return path.string();
    }
    // An empty result means none was found; chronyd() turns it into an exception.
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
    std::unique_ptr<TimeServer> server(new TimeServer(make_temp_dir("vask-time-server")));
    // -x: never set this machine's clock; -d: in the foreground; -u root: the
    // unpacked copy has no user of its own to change to.
    server->launch({program, "-x", "-d", "-u", "root", "-f", (server->work_ / "chrony.conf").string()}, true);
    return server;
}

std::unique_ptr<TimeServer> TimeServer::scripted(const std::string& script) {
    std::unique_ptr<TimeServer> server(new TimeServer(make_temp_dir("vask-time-server")));
    server->launch({kPython, (support_dir() / "scripted_sntp_server.py").string(), "{address}",
                    std::to_string(kPort), script, (server->work_ / "requests.log").string()},
                   false);
    return server;
}

void TimeServer::launch(const std::vector<std::string>& argv, bool chrony) {
    // The file is written again for every address tried, because bindaddress has to name that
    // address; cmdport 0 and bindcmdaddress / keep chronyd from opening command sockets.
    auto write_chrony_conf = [this](const std::string& address) {
        write_bytes(work_ / "chrony.conf", "port 123\nbindaddress " + address +
                                               "\nallow 127.0.0.0/8\nlocal stratum 8\ncmdport 0\n"
                                               "bindcmdaddress /\npidfile " + (work_ / "chronyd.pid").string() +
                                               "\ndriftfile " + (work_ / "chrony.drift").string() + "\n");
    };
    // The scripted server needs no configuration file, so no prepare step is passed for it.
    address_ = start_udp_server(process_, argv, kPort, work_ / "output.log", "time server",
                                [this] { return output(); },
                                chrony ? std::function<void(const std::string&)>(write_chrony_conf) : nullptr);
}

std::vector<std::string> TimeServer::requests() const {
    std::vector<std::string> requests;
    std::istringstream in(read_bytes(work_ / "requests.log"));
    // Each line is one whole request in hex, with no arrival time, unlike the STUN server's log.
    for (std::string line; std::getline(in, line);) requests.push_back(unhex(line));
    return requests;
}

std::string TimeServer::output() const { return read_bytes(work_ / "output.log"); }

}  // namespace vask::test
