// The friend lookup of an "https://" address in the headless core, from the
// click on a friend button to the result line, against nginx with TLS on a
// loopback address of its own, compared in the same run with curl fetching
// the same page (curl -s, the same authority trusted, the name pinned to the
// same address).
//
//   https_lookup_bench [--rounds N] [--lookups M]   (as root; run by hand)
//
// Each round makes M lookups of each kind, alternating one of ours with one
// of curl's, and takes the median of each. curl is a process of its own, so
// two figures are kept for it: its whole run, and the time it reports for
// the transfer itself (-w %{time_total}: resolving, connecting, the TLS
// handshake, the request and the answer), which is the fair one; the ratio
// is ours over that. Printed per round, then min / median / max over the
// rounds, with the load average before and after.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/window_controls.h"
#include "bench_figures.h"
#include "fetch_bench_parts.h"
#include "chat/chat_opener.h"
#include "desktop/form.h"
#include "desktop/headless_desktop.h"
#include "desktop/poll_loop.h"
#include "friends/friend_lookup.h"
#include "net/tls_socket.h"
// The servers, certificates and settings of the tests, built into this program.
#include "support/child_process.h"
#include "support/https_sites.h"
#include "support/memory_settings.h"

namespace {

using vask::bench::Clock;
using vask::bench::ms_since;
using vask::bench::NoChat;
using vask::bench::QuietShell;
using vask::bench::status_page;

constexpr const char* kCurl = "/usr/bin/curl";

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    int lookups = 50;
    if (!vask::bench::parse_rounds_and_lookups(argc, argv, rounds, lookups)) return 2;
    if (!vask::test::HttpsSites::available() || ::access(kCurl, X_OK) != 0) {
        std::fprintf(stderr, "needs root, nginx, openssl and curl\n");
        return 1;
    }
    int status = 0;
    vask::test::HttpsSites sites;
    const std::string page = status_page();
    sites.put(vask::test::HttpsSites::kFriend, "vask.htm", page);
    const std::string url = "https://friend.test/vask.htm";

    vask::PollLoop loop;
    vask::HeadlessDesktop desktop;
    vask::test::MemorySettings settings;
    QuietShell shell;
    NoChat chat;
    vask::Form form("frmMain");
    vask::WindowControls c = vask::declare_window(form, loop);
    vask::FriendLookup lookup({loop, desktop, settings, shell}, c.kelu, chat);
    settings.values["KeluHostName0"] = url;
    const std::string expected = "joe is ONLINE   192.0.2.7  Since  3:04:06 PM Wednesday, December 9, 2026";
    const std::vector<std::string> curl = {
        kCurl, "-s", "--cacert", sites.authority().certificate().string(), "--resolve",
        "friend.test:443:" + sites.address(), "-w", "\n%{time_total}", url};

    auto ours = [&] {
        const auto start = Clock::now();
        c.kelu.kelucmdButton[0]->click();
        const double took = ms_since(start);
        return c.kelu.kelulblStatus->caption() == expected ? took : -1.0;
    };
    // curl's whole run and the transfer time it reports, in ms.
    auto theirs = [&](double& transfer) {
        const auto start = Clock::now();
        const vask::test::ChildResult result = vask::test::run_child(curl, {}, "", 10'000);
        const double took = ms_since(start);
        const std::size_t cut = result.out.rfind('\n');
        if (!result.exited || result.status != 0 || cut == std::string::npos || result.out.substr(0, cut) != page)
            return -1.0;
        transfer = std::atof(result.out.c_str() + cut + 1) * 1000.0;
        return took;
    };

    std::printf("https friend lookup round trip against nginx at %s, page %zu bytes, %d rounds of %d\n",
                sites.address().c_str(), page.size(), rounds, lookups);
    std::printf("load average before: %s\n", vask::bench::load_average().c_str());
    double ignored = 0;
    for (int i = 0; i < 5; ++i) ours(), theirs(ignored);  // warm up both paths and the server
    const auto full_before = vask::TlsSocket::full_handshakes();

    std::vector<double> ours_medians, curl_medians, run_medians, ratios;
    for (int round = 0; round < rounds && status == 0; ++round) {
        std::vector<double> ours_ms, curl_ms, run_ms;
        for (int i = 0; i < lookups; ++i) {
            double transfer = 0;
            const double a = ours(), b = theirs(transfer);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "a fetch failed: status line \"%s\"\n", c.kelu.kelulblStatus->caption().c_str());
                status = 1;
                break;
            }
            ours_ms.push_back(a);
            curl_ms.push_back(transfer);
            run_ms.push_back(b);
        }
        if (status) break;
        const double o = vask::bench::spread(ours_ms).median, t = vask::bench::spread(curl_ms).median,
                     w = vask::bench::spread(run_ms).median;
        ours_medians.push_back(o);
        curl_medians.push_back(t);
        run_medians.push_back(w);
        ratios.push_back(o / t);
        std::printf("round %d: ours %.3f ms, curl %.3f ms (whole run %.3f ms), ratio %.2f\n", round + 1, o, t, w,
                    o / t);
        std::fflush(stdout);
    }
    if (status == 0) {
        const auto o = vask::bench::spread(ours_medians), t = vask::bench::spread(curl_medians),
                   w = vask::bench::spread(run_medians), r = vask::bench::spread(ratios);
        std::printf("\nmedians over the rounds (min / median / max):\n");
        std::printf("  ours            %.3f / %.3f / %.3f ms\n", o.min, o.median, o.max);
        std::printf("  curl transfer   %.3f / %.3f / %.3f ms\n", t.min, t.median, t.max);
        std::printf("  curl whole run  %.3f / %.3f / %.3f ms\n", w.min, w.median, w.max);
        std::printf("  ratio           %.2f / %.2f / %.2f   (ours / curl transfer; goal: 1.0 or less)\n", r.min,
                    r.median, r.max);
        std::printf("full handshakes of ours: %llu for %d lookups\n",
                    static_cast<unsigned long long>(vask::TlsSocket::full_handshakes() - full_before),
                    rounds * lookups);
    }
    std::printf("load average after: %s\n", vask::bench::load_average().c_str());
    return status;
}
