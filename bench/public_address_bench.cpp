// What "Publish Public Address" costs.
//
// 1. The STUN query: our client (StunClient, through the event loop) against
//    a plain POSIX exchange of the same 20-byte Binding request with the same
//    server (socket, connect, send, recv, close), alternating, in the same
//    run. The server is coturn on loopback. Printed: each run's medians and
//    ratio (ours / plain), then the runs' min/median/max with the load average.
// 2. The publish: in a home behind a router (tests/support/home_network.h,
//    needs root), the program's core publishes by passive FTP to pyftpdlib,
//    the box clear and checked in turn, in the same run; coturn answers STUN
//    from the same "internet". Printed: the time from "Online" to the page
//    uploaded, clear and checked, their difference and ratio, and the STUN
//    query's own time there (goal: the difference at most one STUN round trip).
//
// Usage: public_address_bench [runs=5] [queries=200] [publishes=6]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "desktop/poll_loop.h"
#include "net/random_bytes.h"
#include "net/stun_client.h"
#include "net/stun_message.h"
#include "support/home_network.h"
#include "support/stun_server.h"

namespace {

using namespace vask;
using Clock = std::chrono::steady_clock;

void check(bool ok, const char* what) {
    if (ok) return;
    std::perror(what);
    std::exit(1);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One plain query: a fresh socket, the request, the first answer to our id.
void plain_query(const sockaddr_in& server) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    check(fd >= 0, "socket");
    check(::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0, "connect");
    net::StunTransactionId id;
    net::random_bytes(id.data(), id.size());
    const std::string request = net::make_stun_binding_request(id);
    check(::send(fd, request.data(), request.size(), 0) == ssize_t(request.size()), "send");
    char answer[1024];
    for (;;) {
        ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        check(n >= 0, "recv");
        if (net::read_stun_answer(std::string_view(answer, std::size_t(n)), id).verdict ==
            net::StunAnswer::Verdict::address)
            break;
    }
    ::close(fd);
}

void stun_queries(int runs, int queries) {
    auto server = test::StunServer::coturn();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(test::StunServer::kPort);
    inet_pton(AF_INET, server->address().c_str(), &address.sin_addr);
    const std::string name = server->address() + ":" + std::to_string(test::StunServer::kPort);
    PollLoop loop;
    net::StunClient client(loop);

    std::printf("STUN query against coturn on loopback, %d queries a run (ms, median of the run)\n", queries);
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        std::vector<double> ours, plain;
        for (int i = 0; i < queries; ++i) {
            auto start = Clock::now();
            net::StunResult result = client.query(name);
            ours.push_back(ms_since(start));
            if (!result.answered) {
                std::fprintf(stderr, "query failed: %s\n", result.error.c_str());
                std::exit(1);
            }
            start = Clock::now();
            plain_query(address);
            plain.push_back(ms_since(start));
        }
        const double o = bench::spread(ours).median, p = bench::spread(plain).median;
        ratios.push_back(o / p);
        std::printf("  run %d: ours %.4f  plain %.4f  ratio %.2f\n", run + 1, o, p, o / p);
    }
    const bench::Spread r = bench::spread(ratios);
    std::printf("  ratio ours/plain: min %.2f  median %.2f  max %.2f  (load average %s)\n\n", r.min, r.median,
                r.max, bench::load_average().c_str());
}

void publishes(int runs, int publishes_per_box) {
    if (std::string why = test::HomeNetwork::unavailable_reason(); !why.empty()) {
        std::printf("Publish behind a router: skipped (%s)\n", why.c_str());
        return;
    }
    if (std::string(VASK_HEADLESS_PUBLISH).empty()) {
        std::printf("Publish behind a router: skipped (built without the tests' headless_publish)\n");
        return;
    }
    using Host = test::HomeNetwork::Host;
    char dir_pattern[] = "/tmp/vask-public-address-bench-XXXXXX";
    check(::mkdtemp(dir_pattern) != nullptr, "mkdtemp");
    const std::string dir = dir_pattern;
    const std::string root = dir + "/root", home = dir + "/home";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(home);

    std::printf("Publish behind a router, \"Online\" to the page uploaded (ms), %d publishes a box a run\n",
                publishes_per_box);
    std::vector<double> differences, ratios;
    for (int run = 0; run < runs; ++run) {
        test::HomeNetwork net;
        const std::string internet = test::HomeNetwork::kInternetAddress;
        auto coturn = net.start(Host::internet, test::StunServer::coturn_command(internet, dir));
        auto ftp = net.start(Host::internet,
                             {"/usr/bin/python3", VASK_SOURCE_DIR "/tests/support/ftp_server.py", "--address",
                              internet, "--root", root, "--user", "joe", "--password", "secret"});
        check(net.wait_for_port(Host::internet, internet, test::StunServer::kPort,
                                test::ChildProcess::Protocol::udp) &&
                  net.wait_for_port(Host::internet, internet, 21),
              "servers in the home network");
        test::ChildResult result = net.run(
            Host::home,
            {VASK_HEADLESS_PUBLISH, "FTP_ServerIP=" + internet, "User=joe", "vaskPassword=secret",
             "TimerDelayTime=1", "FTP_Passive=1", "STUN_Server=" + internet, "--rounds",
             std::to_string(2 * publishes_per_box), "--public-every-other", "--stun-queries", "20",
             "--uploaded", root + "/vask.htm"},
            {}, home, 600'000);
        std::vector<double> clear, checked, stun;
        std::istringstream in(result.out);
        int box = 0, failed = 0;
        for (std::string line; std::getline(in, line);) {
            if (line == "uploaded 0") ++failed;
            if (line.rfind("public ", 0) == 0) box = std::atoi(line.c_str() + 7);
            if (line.rfind("ms ", 0) == 0) (box ? checked : clear).push_back(std::atof(line.c_str() + 3));
            if (line.rfind("stun_ms ", 0) == 0) stun.push_back(std::atof(line.c_str() + 8));
            if (line.rfind("panel3 Public address unknown", 0) == 0)
                std::printf("  %s\n", line.c_str() + 7);
        }
        if (clear.empty() || checked.empty() || stun.empty()) {
            std::fprintf(stderr, "the publishes did not run:\n%s%s\n", result.out.c_str(),
                         result.err.c_str());
            std::exit(1);
        }
        if (failed)
            std::printf("  %d of %zu publishes did not upload the page\n", failed,
                        clear.size() + checked.size());
        const double c = bench::spread(clear).median, k = bench::spread(checked).median;
        const double s = bench::spread(stun).median;
        differences.push_back(k - c);
        ratios.push_back(k / c);
        std::printf("  run %d: clear %.3f  checked %.3f  difference %.3f  ratio %.4f  STUN query %.3f\n",
                    run + 1, c, k, k - c, k / c, s);
    }
    const bench::Spread d = bench::spread(differences), r = bench::spread(ratios);
    std::printf("  difference checked-clear: min %.3f  median %.3f  max %.3f ms\n", d.min, d.median, d.max);
    std::printf("  ratio checked/clear: min %.4f  median %.4f  max %.4f  (load average %s)\n", r.min,
                r.median, r.max, bench::load_average().c_str());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int queries = argc > 2 ? std::atoi(argv[2]) : 200;
    const int per_box = argc > 3 ? std::atoi(argv[3]) : 6;
    if (!test::StunServer::coturn_available()) {
        std::fprintf(stderr, "coturn (turnserver) is not installed\n");
        return 1;
    }
    stun_queries(runs, queries);
    publishes(runs, per_box);
    return 0;
}
