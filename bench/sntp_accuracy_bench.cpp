// Accuracy of our SNTP client against chronyd on loopback, side by side with
// chrony's own one-shot client on the same server. chronyd (always -x)
// serves this machine's clock, so the true offset is 0 and every |offset| a
// client computes is its error. Each run makes N queries with each client and
// takes the median and the largest |offset|; the runs' min/median/max are
// printed with the load average and the ratio ours / chrony.
//
// chrony's client is `chronyd -Q -f /dev/null 'server ADDRESS iburst
// maxsamples 1'`, which prints "System clock wrong by X seconds (ignored)"
// and never sets the clock (it says "Disabled control of system clock"); it
// runs without CAP_SYS_TIME anyway (setpriv), so it could not.
//
// Needs root (port 123) and chronyd (/usr/sbin/chronyd, or the copy that
// scripts/install-test-tools unpacks into .test-tools/).
// Usage: sntp_accuracy_bench [runs=5] [queries=50]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alive/sntp_client.h"
#include "bench/sntp_bench_common.h"
#include "desktop/poll_loop.h"
#include "support/child_process.h"
#include "support/time_server.h"

namespace {

using namespace vask;
using bench::spread;

struct NoReports : TimeReports {
    void time_request_finished(const TimeAnswer&) override {}
    void time_request_failed(const std::string&) override {}
};

// |offset| in microseconds of each of `queries` queries of ours.
std::vector<double> our_offsets(const std::string& server, int queries) {
    PollLoop loop;
    NoReports reports;
    SntpClient client(loop, reports);
    client.server = server;
    client.limits = {3, 1000, 1000};
    std::vector<double> offsets;
    for (int i = 0; i < queries; ++i) {
        if (client.RequestTime() != SntpClient::Status::answered) {
            std::fprintf(stderr, "our query failed: %s\n", client.error_text().c_str());
            std::exit(1);
        }
        offsets.push_back(
            std::abs(std::chrono::duration<double, std::micro>(client.answer().offset).count()));
        loop.do_events();
    }
    return offsets;
}

std::vector<double> chrony_offsets(const std::string& chronyd, const std::string& server, int queries) {
    std::vector<double> offsets;
    for (int i = 0; i < queries; ++i) {
        test::ChildResult run = test::run_child(
            {"/usr/bin/setpriv", "--bounding-set", "-sys_time", "--inh-caps", "-all", chronyd, "-Q", "-u",
             "root", "-f", "/dev/null", "server " + server + " iburst maxsamples 1"},
            {}, "", 30'000);
        const std::string text = run.out + run.err;
        const std::string marker = "System clock wrong by ";
        const std::size_t at = text.find(marker);
        if (at == std::string::npos || text.find("Disabled control of system clock") == std::string::npos) {
            std::fprintf(stderr, "chronyd -Q said: %s\n", text.c_str());
            std::exit(1);
        }
        offsets.push_back(std::abs(std::strtod(text.c_str() + at + marker.size(), nullptr)) * 1e6);
    }
    return offsets;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int queries = argc > 2 ? std::atoi(argv[2]) : 50;
    const std::string chronyd = test::TimeServer::chronyd_path();
    if (chronyd.empty()) {
        std::fprintf(stderr, "chronyd not found: install chrony or run scripts/install-test-tools\n");
        return 1;
    }
    auto server = test::TimeServer::chronyd();
    std::printf("chronyd -x on %s, %d runs x %d queries per client; load average %s\n",
                server->address().c_str(), runs, queries, bench::load_average().c_str());

    std::vector<double> our_medians, our_maxima, chrony_medians, chrony_maxima;
    for (int run = 0; run < runs; ++run) {
        const bench::Spread ours = spread(our_offsets(server->address(), queries));
        const bench::Spread theirs = spread(chrony_offsets(chronyd, server->address(), queries));
        std::printf(
            "run %d: |offset| median / largest: ours %8.1f / %8.1f us, chrony %8.1f / %8.1f us (load %s)\n",
            run + 1, ours.median, ours.max, theirs.median, theirs.max, bench::load_average().c_str());
        our_medians.push_back(ours.median);
        our_maxima.push_back(ours.max);
        chrony_medians.push_back(theirs.median);
        chrony_maxima.push_back(theirs.max);
    }
    auto line = [](const char* what, const std::vector<double>& values) {
        const bench::Spread s = spread(values);
        std::printf("  %-26s min %8.1f  median %8.1f  max %8.1f us\n", what, s.min, s.median, s.max);
    };
    std::printf("over %d runs:\n", runs);
    line("ours, median |offset|", our_medians);
    line("chrony, median |offset|", chrony_medians);
    line("ours, largest |offset|", our_maxima);
    line("chrony, largest |offset|", chrony_maxima);
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) ratios.push_back(our_medians[i] / std::max(chrony_medians[i], 0.001));
    const bench::Spread r = spread(ratios);
    std::printf(
        "ratio ours / chrony of the median |offset|: min %.2f  median %.2f  max %.2f "
        "(goal: ours under 100 us and no worse than chrony)\n",
        r.min, r.median, r.max);
    std::printf("load average at the end: %s\n", bench::load_average().c_str());
    return 0;
}
