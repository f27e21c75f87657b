/*
 * Builds the home network by running home_network.sh under unshare, then sends every later command
 * into it. The constructor polls until two things hold: the script, which is unshare's first child
 * and the first process of the new namespaces, has a pid, and its output has printed the ready
 * line. command, start, run and wait_for_port all depend on that pid (inside_), because nsenter
 * targets it to reach the namespaces. Teardown kills inside_ before stopping the holder, so the
 * PID namespace ends together with everything started in it. miniupnpd gets a configuration file
 * written here and is waited for by watching its log.
 */
#include "home_network.h"  // next to this file: the benchmarks build it in too

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "file_bytes.h"
#include "temp_dir.h"

namespace vask::test {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
// Time allowed for home_network.sh to print kReady; after it the constructor throws with the
// script's output.
constexpr int kBuildLimitMs = 20'000;
constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kNsenter = "/usr/bin/nsenter";
constexpr const char* kIp = "/usr/sbin/ip";
constexpr const char* kNft = "/usr/sbin/nft";
constexpr const char* kBash = "/bin/bash";
// Line home_network.sh prints once every host is set up; the constructor looks for it in
// output.log.
constexpr const char* kReady = "home network ready";
constexpr const char* kMiniupnpd = "/usr/sbin/miniupnpd";
constexpr int kMiniupnpdLimitMs = 20'000;

// home_network.sh is found beside this source file through __FILE__, that is, the path the file
// had when it was compiled.
fs::path support_dir() { return fs::path(__FILE__).parent_path(); }

// The first child of process pid, from /proc; -1 while there is none.
pid_t first_child(pid_t pid) {
    // This /proc file lists the main thread's children separated by spaces, and only the first is
    // read. Under unshare --fork that child is the script.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1;
    if (in >> child) return child;
    return -1;
}

// Ends the namespaces' first process, which ends every other one in them:
// SIGKILL, as the first process of a PID namespace takes no other signal
// from outside. Only while it is still holder's child (its number not reused).
void end_namespaces(ChildProcess& holder, pid_t inside) {
    if (inside > 0 && holder.running()) {
        // Reads the parent pid from /proc/PID/stat to make sure inside_ still names holder's child
        // and not a process that reused its number.
        std::ifstream stat("/proc/" + std::to_string(inside) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The process name sits in parentheses and may itself hold spaces or ')', so parsing
        // starts after the last ')'. For example, "42 (bash) S 41 ..." gives state S and parent
        // 41.
        const std::size_t name_end = text.rfind(')');
        std::istringstream fields(name_end == std::string::npos ? "" : text.substr(name_end + 1));
        std::string state;
        pid_t parent = -1;
        // If the process is gone, the read fails and nothing is killed.
        if (fields >> state >> parent && parent == holder.pid()) ::kill(inside, SIGKILL);
    }
    // The holder is always stopped, even when inside_ was never found.
    holder.stop();
}

}  // namespace

const char* host_name(HomeNetwork::Host host) {
    switch (host) {
        case HomeNetwork::Host::home:
            return "home";
        case HomeNetwork::Host::router:
            return "router";
        case HomeNetwork::Host::internet:
            return "internet";
    }
    return "home";
}

std::string HomeNetwork::unavailable_reason() {
    if (::geteuid() != 0) return "network namespaces need root";
    for (const char* tool : {kUnshare, kNsenter, kIp, kNft, kBash})
        if (::access(tool, X_OK) != 0) return std::string(tool) + " is not installed";
    return "";
}

HomeNetwork::HomeNetwork(const std::vector<std::string>& extra_internet_addresses) {
    work_ = make_temp_dir("vask-home-network");

    // --kill-child makes unshare kill the script if unshare itself dies. The extra addresses are
    // passed to the script as arguments.
    std::vector<std::string> argv = {kUnshare, "--net", "--mount", "--pid", "--fork", "--kill-child",
                                     kBash, (support_dir() / "home_network.sh").string()};
    argv.insert(argv.end(), extra_internet_addresses.begin(), extra_internet_addresses.end());
    ChildOptions options;
    options.output_file = (work_ / "output.log").string();
    holder_ = std::make_unique<ChildProcess>(argv, options);

    const auto deadline = Clock::now() + std::chrono::milliseconds(kBuildLimitMs);
    // The loop also ends early when unshare exits, for example because the script failed.
    while (Clock::now() < deadline && holder_->running()) {
        // The script may not have forked yet, so its pid is looked up again on each pass until one
        // is found.
        if (inside_ < 0) inside_ = first_child(holder_->pid());
        // Readiness needs both the pid, so that commands can enter the namespaces, and the ready
        // line.
        if (inside_ > 0 && output().find(kReady) != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Output is read before teardown, because output.log is inside work_, which is removed next.
    const std::string failure = output();
    end_namespaces(*holder_, inside_);
    fs::remove_all(work_);
    throw std::runtime_error("the home network was not built: " + failure);
}

HomeNetwork::~HomeNetwork() {
    end_namespaces(*holder_, inside_);
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

std::vector<std::string> HomeNetwork::command(Host host, const std::vector<std::string>& argv) const {
    // Entering the script's mount namespace lets `ip netns exec` see the private /run/netns where
    // the host names live. host_name gives the netns name.
    std::vector<std::string> command = {kNsenter, "--target", std::to_string(inside_), "--mount", "--net",
                                        "--pid", "--", kIp, "netns", "exec", host_name(host)};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

std::unique_ptr<ChildProcess> HomeNetwork::start(Host host, const std::vector<std::string>& argv,
                                                 const ChildOptions& options) const {
    return std::make_unique<ChildProcess>(command(host, argv), options);
}

ChildResult HomeNetwork::run(Host host, const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& env, const std::string& cwd,
                             int limit_ms) const {
    return run_child(command(host, argv), env, cwd, limit_ms);
}

bool HomeNetwork::wait_for_port(Host host, const std::string& address, int port,
                                ChildProcess::Protocol protocol, int limit_ms) const {
    // The table is read from inside host because each network namespace has its own /proc/net
    // view; port_listed parses it.
    const char* table = protocol == ChildProcess::Protocol::tcp ? "/proc/net/tcp" : "/proc/net/udp";
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < deadline) {
        // Each poll is a separate short-lived cat with a 5 s limit.
        ChildResult listed = run(host, {"/bin/cat", table}, {}, "", 5000);
        if (port_listed(listed.out, address, port, protocol)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string HomeNetwork::output() const { return read_bytes(work_ / "output.log"); }

std::string HomeNetwork::miniupnpd_unavailable_reason() {
    if (std::string why = unavailable_reason(); !why.empty()) return why;
    if (::access(kMiniupnpd, X_OK) != 0) return "miniupnpd (miniupnpd-nftables) is not installed";
    return "";
}

std::unique_ptr<ChildProcess> HomeNetwork::start_miniupnpd(const fs::path& work_dir) const {
    // The chains are the ones of the ruleset home_network.sh writes; only the
    // home LAN may ask, for ports above 1023.
    const fs::path conf = work_dir / "miniupnpd.conf";
    std::ofstream(conf) << "ext_ifname=wan0\n"
                           "listening_ip=lan1\n"
                           "port=0\n"
                           "enable_natpmp=yes\n"
                           "enable_upnp=yes\n"
                           "ext_perform_stun=yes\n"
                           "ext_stun_host=" << kInternetAddress << "\n"
                           "ext_stun_port=3478\n"
                           "secure_mode=yes\n"
                           "system_uptime=yes\n"
                           "uuid=3a6e1f42-8c1b-4b1e-9a53-7d0c2f5e9b11\n"
                           "lease_file=" << (work_dir / "leases").string() << "\n"
                           "upnp_table_name=filter\n"
                           "upnp_nat_table_name=filter\n"
                           "upnp_forward_chain=miniupnpd\n"
                           "upnp_nat_chain=prerouting_miniupnpd\n"
                           "upnp_nat_postrouting_chain=postrouting_miniupnpd\n"
                           "allow 1024-65535 10.77.0.0/24 1024-65535\n"
                           "deny 0-65535 0.0.0.0/0 0-65535\n";
    const fs::path log = work_dir / "miniupnpd.log";
    ChildOptions options;
    options.output_file = log.string();
    // -d: in the foreground, its log on stderr.
    auto daemon = start(Host::router,
                        {kMiniupnpd, "-d", "-f", conf.string(), "-P", (work_dir / "pid").string()}, options);
    // Both log lines must appear before the daemon counts as up. If it exits or the limit passes
    // first, it is stopped and its log is thrown.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kMiniupnpdLimitMs);
    while (Clock::now() < deadline && daemon->running()) {
        const std::string text = read_bytes(log);
        if (text.find("Port forwarding is now enabled") != std::string::npos &&
            text.find("Listening for NAT-PMP/PCP traffic") != std::string::npos)
            return daemon;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    daemon->stop();
    throw std::runtime_error("miniupnpd did not come up: " + read_bytes(log));
}

std::string HomeNetwork::router_forwards() const {
    // stderr is appended so that an nft error, such as a missing chain, shows in the returned text
    // instead of an empty string.
    ChildResult listed =
        run(Host::router, {kNft, "list", "chain", "inet", "filter", "prerouting_miniupnpd"}, {}, "", 5000);
    return listed.out + listed.err;
}

}  // namespace vask::test
