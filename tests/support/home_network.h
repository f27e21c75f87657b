#pragma once
// A home behind a router, for the tests: network namespaces that the test
// makes, uses and removes, never this machine's own network.
//
//   home      10.77.0.2          the user's machine, default route via the router
//   router    10.77.0.1 (LAN)    forwarding, nftables masquerade on its WAN side
//             203.0.113.1 (WAN)
//   internet  203.0.113.10       where the servers run (and any extra address given)
//
// The router's firewall lets nothing new in from the internet but what a
// port mapping forwards: a test may start miniupnpd there (start_miniupnpd),
// which answers PCP, NAT-PMP and UPnP-IGD on the LAN.
//
// 203.0.113.0/24 is the documentation range, standing for the Internet. The
// namespaces are built by home_network.sh (beside this file) inside
// `unshare --net --mount --pid --fork`, with a private tmpfs on /run, so that
// even their names never reach this machine's /run/netns; every process a
// test starts in them runs in that PID namespace and ends when the object
// goes. Commands enter a host through nsenter and `ip netns exec`.
//
// Needs root, unshare, nsenter, ip and nft. No dependency on GoogleTest:
// failures to build the network throw std::runtime_error with the script's
// output.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace vask::test {

class HomeNetwork {
public:
    enum class Host { home, router, internet };

    static constexpr const char* kHomeAddress = "10.77.0.2";
    static constexpr const char* kRouterLanAddress = "10.77.0.1";
    static constexpr const char* kRouterWanAddress = "203.0.113.1";
    static constexpr const char* kInternetAddress = "203.0.113.10";
    // The second address a STUN server needs to tell miniupnpd what kind of
    // NAT is in front of it (give it to the constructor).
    static constexpr const char* kInternetAlternateAddress = "203.0.113.11";

    // Why the network cannot be built here (not root, a tool missing); ""
    // when it can.
    static std::string unavailable_reason();

    // Builds the network; extra_internet_addresses (203.0.113.x) are added to
    // the internet host's interface.
    explicit HomeNetwork(const std::vector<std::string>& extra_internet_addresses = {});
    ~HomeNetwork();  // ends the namespaces and everything running in them
    HomeNetwork(const HomeNetwork&) = delete;
    HomeNetwork& operator=(const HomeNetwork&) = delete;

    // The command line that runs argv in host.
    std::vector<std::string> command(Host host, const std::vector<std::string>& argv) const;
    // Starts argv in host (stopped by its process id when the object goes).
    std::unique_ptr<ChildProcess> start(Host host, const std::vector<std::string>& argv,
                                        const ChildOptions& options = {}) const;
    // Runs argv in host to its end.
    ChildResult run(Host host, const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env = {}, const std::string& cwd = "",
                    int limit_ms = 60'000) const;
    // Waits until something listens on (TCP) or is bound to (UDP)
    // address:port in host; false when the limit passed first.
    bool wait_for_port(Host host, const std::string& address, int port,
                       ChildProcess::Protocol protocol = ChildProcess::Protocol::tcp,
                       int limit_ms = 10'000) const;
    // What the script printed.
    std::string output() const;

    // Why miniupnpd cannot run on the router here; "" when it can.
    static std::string miniupnpd_unavailable_reason();
    // Starts miniupnpd on the router, its configuration, lease file and log
    // in work_dir, and waits until it forwards. Its outside address is of a
    // reserved range, so it first confirms it by STUN with the server on
    // kInternetAddress:3478, which must run already, on
    // kInternetAlternateAddress too. Throws std::runtime_error with its log
    // when it does not come up.
    std::unique_ptr<ChildProcess> start_miniupnpd(const std::filesystem::path& work_dir) const;
    // The forwards the router holds now: the rules of miniupnpd's
    // prerouting chain, as nft lists them.
    std::string router_forwards() const;

private:
    std::filesystem::path work_;
    std::unique_ptr<ChildProcess> holder_;  // unshare, with the script below it
    pid_t inside_ = -1;                     // the script: the namespaces' first process
};

const char* host_name(HomeNetwork::Host host);

}  // namespace vask::test
