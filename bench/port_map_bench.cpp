// What "Open Port on Router" costs: in a home behind a router
// (tests/support/home_network.h, needs root) running miniupnpd, the program's
// core (tests/drivers/headless_chat) starts with the box checked and asks by
// one protocol at a time. Per protocol and run it reports the time from the
// listener's start to the mapping held (the mapper's own measure) and the
// largest gap between ticks of a 10 ms timer meanwhile; then Exit deletes the
// mapping. The reference is the command line client of the same protocol
// asking the same router for the same mapping, timed around its process in
// "home": natpmpc for NAT-PMP, upnpc (discovery and AddPortMapping) for
// UPnP-IGD; Debian has no PCP client, so PCP has no ratio.
//
// Printed: each run's figures, then per protocol min/median/max of the time
// to held, of the tick gap, of the reference, and the ratio of the medians,
// with the load average.
//
// Usage: port_map_bench [runs=5]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "support/home_network.h"
#include "support/stun_server.h"

namespace {

using namespace vask;
using test::ChildResult;
using test::HomeNetwork;
using Host = HomeNetwork::Host;

constexpr int kChatPort = 12480;

std::map<std::string, std::string> values_of(const std::string& output) {
    std::map<std::string, std::string> values;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        values[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return values;
}

// Runs a shell command line in "home" and prints its own wall time in
// nanoseconds as "ns N" after it, so that entering the namespace is not counted.
double timed_in_home(const HomeNetwork& net, const std::string& command, std::string* output) {
    ChildResult run = net.run(Host::home,
                              {"/bin/bash", "-c",
                               "s=$(date +%s%N); " + command + " >/dev/null 2>&1; r=$?; e=$(date +%s%N); "
                               "echo \"rc $r\"; echo \"ns $((e - s))\""},
                              {}, "", 30'000);
    *output = run.out + run.err;
    std::map<std::string, std::string> v = values_of(run.out);
    if (v["rc"] != "0") return -1;
    return std::atof(v["ns"].c_str()) / 1e6;
}

struct Series {
    std::vector<double> held_ms, gap_ms, reference_ms;
};

void print_spread(const char* what, const std::vector<double>& values) {
    const bench::Spread s = bench::spread(values);
    std::printf("  %-22s min %9.3f  median %9.3f  max %9.3f ms  (%zu runs)\n", what, s.min, s.median, s.max,
                values.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (std::string why = HomeNetwork::miniupnpd_unavailable_reason(); !why.empty()) {
        std::fprintf(stderr, "port_map_bench: %s\n", why.c_str());
        return 1;
    }
    if (!test::StunServer::coturn_available() || std::string(VASK_HEADLESS_CHAT).empty()) {
        std::fprintf(stderr, "port_map_bench: needs coturn and the headless_chat driver\n");
        return 1;
    }
    char work_pattern[] = "/tmp/vask-port-map-bench-XXXXXX";
    if (!::mkdtemp(work_pattern)) return 1;
    const std::filesystem::path work = work_pattern;

    int status = 0;
    {
        HomeNetwork net({HomeNetwork::kInternetAlternateAddress});
        test::ChildOptions logged;
        logged.output_file = (work / "coturn.log").string();
        auto coturn = net.start(Host::internet,
                                test::StunServer::coturn_command(HomeNetwork::kInternetAddress, work,
                                                                 HomeNetwork::kInternetAlternateAddress),
                                logged);
        if (!net.wait_for_port(Host::internet, HomeNetwork::kInternetAlternateAddress,
                               test::StunServer::kPort, test::ChildProcess::Protocol::udp)) {
            std::fprintf(stderr, "coturn did not start\n");
            return 1;
        }
        auto router = net.start_miniupnpd(work);

        const std::string port = std::to_string(kChatPort);
        const std::map<std::string, std::pair<std::string, std::string>> references = {
            // Add (timed), then delete.
            {"natpmp", {"natpmpc -g 10.77.0.1 -a " + port + " " + port + " tcp 7200",
                        "natpmpc -g 10.77.0.1 -a " + port + " " + port + " tcp 0"}},
            // -i: the router's outside address is of a reserved range, which
            // libminiupnpc calls "not connected"; ours asks it all the same.
            {"upnp", {"upnpc -i -e ref -a 10.77.0.2 " + port + " " + port + " TCP 7200",
                      "upnpc -i -d " + port + " TCP"}},
        };
        std::printf("port_map_bench: %d runs a protocol; load average %s\n", runs,
                    bench::load_average().c_str());
        for (const char* protocol : {"pcp", "natpmp", "upnp"}) {
            Series series;
            for (int run = 0; run < runs; ++run) {
                const std::vector<std::string> argv = {VASK_HEADLESS_CHAT, "chatPort=" + port,
                                                       "chatPortMap=1", "--order", protocol};
                ChildResult chat = net.run(Host::home, argv, {}, work.string(), 30'000);
                std::map<std::string, std::string> v = values_of(chat.out);
                if (v["mapping"] != "held" || !v.count("exited")) {
                    std::fprintf(stderr, "%s run %d: %s%s\n", protocol, run, chat.out.c_str(),
                                 chat.err.c_str());
                    status = 1;
                    continue;
                }
                series.held_ms.push_back(std::atof(v["took_ms"].c_str()));
                series.gap_ms.push_back(std::atof(v["max_gap_ms"].c_str()));
                std::printf("%s run %d: held after %s ms, largest tick gap %s ms", protocol, run,
                            v["took_ms"].c_str(), v["max_gap_ms"].c_str());
                if (auto ref = references.find(protocol); ref != references.end()) {
                    std::string output;
                    const double ms = timed_in_home(net, ref->second.first, &output);
                    if (ms >= 0) {
                        series.reference_ms.push_back(ms);
                        std::printf("; reference %.3f ms", ms);
                    } else {
                        std::printf("; reference failed: %s", output.c_str());
                    }
                    timed_in_home(net, ref->second.second, &output);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
            std::printf("%s:\n", protocol);
            print_spread("listener to held", series.held_ms);
            print_spread("largest tick gap", series.gap_ms);
            if (!series.reference_ms.empty()) {
                print_spread("reference client", series.reference_ms);
                const double ours = bench::spread(series.held_ms).median;
                const double theirs = bench::spread(series.reference_ms).median;
                std::printf("  ratio of medians (ours / reference) %.3f\n", theirs > 0 ? ours / theirs : 0.0);
            } else {
                std::printf("  no reference client for %s on Debian\n", protocol);
            }
        }
        std::printf("load average %s\n", bench::load_average().c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return status;
}
