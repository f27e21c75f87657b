/*
 * Holds what the UDP test servers share. start_udp_server launches a command on a fresh loopback
 * address, retrying with new addresses, and unhex decodes the hex request logs that the scripted
 * servers write.
 */
#include "udp_server.h"  // next to this file: the benchmarks build it in too

#include <stdexcept>

#include "ftp_server.h"

namespace vask::test {

namespace {
constexpr int kStartLimitMs = 10'000;
}

std::string start_udp_server(std::unique_ptr<ChildProcess>& process, const std::vector<std::string>& argv,
                             int port, const std::filesystem::path& output_file, const std::string& what,
                             const std::function<std::string()>& output,
                             const std::function<void(const std::string&)>& prepare) {
    std::string failure;
    // Each attempt uses a new address, and only the output of the last failed attempt reaches the
    // exception.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string address = fresh_loopback_address(port, ChildProcess::Protocol::udp);
        if (prepare) prepare(address);
        std::vector<std::string> args = argv;
        for (std::string& arg : args)
            if (arg == "{address}") arg = address;
        ChildOptions options;
        options.output_file = output_file.string();
        process = std::make_unique<ChildProcess>(args, options);
        // On success the process is left running in the caller's pointer.
        if (process->wait_for_port(address, port, ChildProcess::Protocol::udp, kStartLimitMs)) return address;
        failure = output();
        // A failed attempt is stopped before the next one replaces the pointer.
        process->stop();
    }
    throw std::runtime_error(what + " did not start: " + failure);
}

std::string unhex(const std::string& hex) {
    std::string bytes;
    // Each pair of hex digits becomes one byte, for example "0a1b" gives 0x0a 0x1b; a lone last
    // digit is ignored, and std::stoi throws on text that is not hex.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace vask::test
