/*
 * Starts STUN servers for tests as child processes, either an installed coturn or a Python script
 * kept beside this source file, and owns each one for the object's life. Both factories first make
 * a temporary folder, then call launch(), which hands the command to start_udp_server so that
 * "{address}" becomes a fresh loopback address and the running process lands in process_. The
 * folder holds the server's logs: requests() parses the scripted server's request log, and
 * output() joins both logs for error messages. The destructor stops the process before it removes
 * the folder.
 */
#include "stun_server.h"  // next to this file: the benchmarks build it in too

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
constexpr const char* kTurnserver = "/usr/bin/turnserver";

// __FILE__ is the path this source had when it was compiled, so the scripts are looked up there
// and not relative to the working directory.
fs::path support_dir() { return fs::path(__FILE__).parent_path(); }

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
    // An empty alternate address adds nothing, so coturn listens on the one address only.
    if (!alternate_address.empty()) argv.insert(argv.end(), {"-L", alternate_address});
    return argv;
}

StunServer::StunServer(fs::path work) : work_(std::move(work)) {}

StunServer::~StunServer() {
    // The process is stopped first so that the folder is not removed while the server still writes
    // its logs into it.
    stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

void StunServer::stop() {
    if (process_) process_->stop();
}

std::unique_ptr<StunServer> StunServer::coturn() {
    if (!coturn_available()) throw std::runtime_error("coturn (turnserver) is not installed");
    std::unique_ptr<StunServer> server(new StunServer(make_temp_dir("vask-stun-server")));
    // "{address}" is passed on as the placeholder; start_udp_server swaps in a new loopback
    // address on each attempt.
    server->launch(coturn_command("{address}", server->work_));
    return server;
}

std::unique_ptr<StunServer> StunServer::scripted(const std::string& script) {
    std::unique_ptr<StunServer> server(new StunServer(make_temp_dir("vask-stun-server")));
    server->launch({kPython, (support_dir() / "scripted_stun_server.py").string(), "{address}",
                    std::to_string(kPort), script, (server->work_ / "requests.log").string()});
    return server;
}

void StunServer::launch(const std::vector<std::string>& argv) {
    address_ = start_udp_server(process_, argv, kPort, work_ / "output.log", "STUN server", [this] { return output(); });
}

std::vector<StunServer::Request> StunServer::requests() const {
    std::vector<Request> requests;
    // Each line holds the arrival time and the request's hex, separated by whitespace, for example
    // "12.5 0001" gives at 12.5 and the bytes 0x00 0x01.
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
    // Only coturn writes turnserver.log, so the same output() serves both kinds of server.
    return read_bytes(work_ / "output.log") + read_bytes(work_ / "turnserver.log");
}

}  // namespace vask::test
