#pragma once
// What the UDP servers of the tests (time, STUN, port mapping) share: their
// start on a loopback address of their own, and the hex lines they log.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace vask::test {

// Starts argv, "{address}" in it standing for a fresh loopback address where
// nothing holds the UDP `port`, and waits until the server is bound there.
// Up to three addresses are tried; `prepare` runs with each one first (a
// configuration file naming it). On success `process` runs and the address is
// returned; otherwise throws "<what> did not start: " + output().
std::string start_udp_server(std::unique_ptr<ChildProcess>& process, const std::vector<std::string>& argv,
                             int port, const std::filesystem::path& output_file, const std::string& what,
                             const std::function<std::string()>& output,
                             const std::function<void(const std::string&)>& prepare = nullptr);

// The bytes of a hex line ("0a1b..."), as the scripted servers log requests.
std::string unhex(const std::string& hex);

}  // namespace vask::test
