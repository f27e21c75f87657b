// The time of one SNTP query of ours (SntpClient, blocking through the event
// loop) against a plain POSIX exchange of the same 48-byte packet with the
// same server (socket, connect, send, recv, close), in the same run. The
// server is chronyd (-x) on loopback. Each run times Q queries of each,
// alternating, and takes the medians; printed: every run's ratio, then the
// runs' min/median/max with the load average (goal: ratio 1.2 or less).
// Runs on one CPU (VASK_BENCH_NO_PIN=1 to run free).
// Usage: sntp_roundtrip_bench [runs=7] [queries=300]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alive/sntp_client.h"
#include "alive/sntp_packet.h"
#include "bench/sntp_bench_common.h"
#include "bench/socket_bench_peer.h"
#include "desktop/poll_loop.h"
#include "net/random_bytes.h"
#include "support/time_server.h"

namespace {

using namespace vask;
using Clock = std::chrono::steady_clock;

struct NoReports : TimeReports {
    void time_request_finished(const TimeAnswer&) override {}
    void time_request_failed(const std::string&) override {}
};

// One plain query: a fresh socket, the same request, the answer's originate checked.
void plain_query(const sockaddr_in& server) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bench::check(fd >= 0, "socket");
    bench::check(::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0, "connect");
    const std::uint64_t transmit = net::random_u64();
    const std::string request = make_sntp_request(transmit);
    bench::check(::send(fd, request.data(), request.size(), 0) == ssize_t(request.size()), "send");
    char answer[512];
    for (;;) {
        ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        bench::check(n >= 0, "recv");
        const auto now = SntpClock::now();
        if (check_sntp_answer(std::string_view(answer, std::size_t(n)), transmit, now, now).verdict ==
            SntpAnswer::Verdict::valid)
            break;
    }
    ::close(fd);
}

double plain_trial(const sockaddr_in& server, int queries) {
    auto start = Clock::now();
    for (int i = 0; i < queries; ++i) plain_query(server);
    return std::chrono::duration<double>(Clock::now() - start).count() / queries;
}

double our_trial(PollLoop& loop, SntpClient& client, int queries) {
    auto start = Clock::now();
    for (int i = 0; i < queries; ++i) {
        bench::check(client.RequestTime() == SntpClient::Status::answered, client.error_text().c_str());
        loop.do_events();  // the request-finished report
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / queries;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const int queries = argc > 2 ? std::atoi(argv[2]) : 300;
    if (test::TimeServer::chronyd_path().empty()) {
        std::fprintf(stderr, "chronyd not found: install chrony or run scripts/install-test-tools\n");
        return 1;
    }
    auto server = test::TimeServer::chronyd();
    bench::pin_to_one_cpu();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(123);
    inet_pton(AF_INET, server->address().c_str(), &address.sin_addr);

    PollLoop loop;
    NoReports reports;
    SntpClient client(loop, reports);
    client.server = server->address();
    client.limits = {3, 1000, 1000};

    plain_trial(address, queries / 4);  // warm up both
    our_trial(loop, client, queries / 4);
    std::printf("chronyd -x on %s, %d runs x %d queries each; load average %s\n", server->address().c_str(),
                runs, queries, bench::load_average().c_str());
    std::vector<double> plain, ours, ratios;
    for (int run = 0; run < runs; ++run) {
        const double p = plain_trial(address, queries);
        const double o = our_trial(loop, client, queries);
        plain.push_back(p * 1e6);
        ours.push_back(o * 1e6);
        ratios.push_back(o / p);
        std::printf("run %d: plain %7.1f us, ours %7.1f us, ratio %.3f (load %s)\n", run + 1, p * 1e6,
                    o * 1e6, o / p, bench::load_average().c_str());
    }
    const bench::Spread sp = bench::spread(plain), so = bench::spread(ours), sr = bench::spread(ratios);
    std::printf("per query over %d runs:\n", runs);
    std::printf("  plain POSIX exchange   min %7.1f  median %7.1f  max %7.1f us\n", sp.min, sp.median,
                sp.max);
    std::printf("  SntpClient, blocking   min %7.1f  median %7.1f  max %7.1f us\n", so.min, so.median,
                so.max);
    std::printf("  ratio ours / plain     min %.3f  median %.3f  max %.3f (goal: 1.2 or less)\n", sr.min,
                sr.median, sr.max);
    std::printf("load average at the end: %s\n", bench::load_average().c_str());
    return 0;
}
