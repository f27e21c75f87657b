/*
 * Runs the scripted port-mapping server as a python3 child on UDP and reads back what it received.
 * scripted creates the object with a fresh work folder. start_udp_server then launches the script
 * with an address placeholder, the port, the JSON script and the path of a request log, and
 * returns the address used. requests reads that log back one line at a time.
 */
#include "port_map_server.h"  // next to this file: the benchmarks build it in too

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

}  // namespace

std::string fresh_port_map_address() {
    return fresh_loopback_address(PortMapServer::kPort, ChildProcess::Protocol::udp);
}

PortMapServer::PortMapServer(fs::path work) : work_(std::move(work)) {}

PortMapServer::~PortMapServer() {
    if (process_) process_->stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

std::unique_ptr<PortMapServer> PortMapServer::scripted(const std::string& script) {
    // Plain new is used because the constructor is private and std::make_unique cannot reach it.
    std::unique_ptr<PortMapServer> server(new PortMapServer(make_temp_dir("vask-port-map")));
    const fs::path program = fs::path(__FILE__).parent_path() / "scripted_port_map_server.py";
    PortMapServer& made = *server;
    server->address_ = start_udp_server(
        server->process_,
        {kPython, program.string(), "{address}", std::to_string(kPort), script, (made.work_ / "requests.log").string()},
        kPort, made.work_ / "output.log", "port-map server", [&made] { return made.output(); });
    return server;
}

std::vector<std::string> PortMapServer::requests() const {
    std::vector<std::string> requests;
    std::istringstream in(read_bytes(work_ / "requests.log"));
    // There is one request per log line, and each line is passed through unhex.
    for (std::string line; std::getline(in, line);) requests.push_back(unhex(line));
    return requests;
}

std::string PortMapServer::output() const { return read_bytes(work_ / "output.log"); }

}  // namespace vask::test
