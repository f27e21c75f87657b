#pragma once
// The scripted PCP / NAT-PMP server (scripted_port_map_server.py beside this
// file; see it for the script's form) as a child process on UDP port 5351 of
// a loopback address of its own, chosen afresh, stopped by its process id
// when the object goes. The address is the test's own, so tests can run
// side by side.
//
// No dependency on GoogleTest: failures to start throw std::runtime_error
// with the server's own output.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace vask::test {

class PortMapServer {
public:
    static constexpr int kPort = 5351;

    // script: the JSON object of scripted_port_map_server.py.
    static std::unique_ptr<PortMapServer> scripted(const std::string& script);

    ~PortMapServer();
    PortMapServer(const PortMapServer&) = delete;
    PortMapServer& operator=(const PortMapServer&) = delete;

    const std::string& address() const { return address_; }
    // Every request received so far, as raw bytes, in order.
    std::vector<std::string> requests() const;
    std::string output() const;

private:
    explicit PortMapServer(std::filesystem::path work);

    std::filesystem::path work_;
    std::string address_;
    std::unique_ptr<ChildProcess> process_;
};

// A loopback address where nothing is bound to UDP port 5351: a router that
// is not there (its "port unreachable" comes at once).
std::string fresh_port_map_address();

}  // namespace vask::test
