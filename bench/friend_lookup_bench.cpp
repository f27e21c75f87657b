// The friend lookup's round trip in the headless core: from the click on a
// friend button to the result line, against nginx on a loopback address of
// its own, compared in the same run with a plain POSIX loop (connect, write
// the same request, read to the end) fetching the same page.
//
//   friend_lookup_bench [--rounds N] [--lookups M]   (as root; run by hand)
//
// Each round makes M lookups of each kind, alternating one of ours with one
// plain fetch, and takes the median of each; the ratio is ours over plain.
// Printed per round, then min / median / max over the rounds, with the load
// average before and after.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/window_controls.h"
#include "bench_figures.h"
#include "fetch_bench_parts.h"
#include "plain_fetch.h"
#include "chat/chat_opener.h"
#include "desktop/form.h"
#include "desktop/headless_desktop.h"
#include "desktop/poll_loop.h"
#include "friends/friend_lookup.h"
// The server launcher and settings of the tests, built into this program.
#include "support/memory_settings.h"
#include "support/nginx_server.h"

namespace fs = std::filesystem;
using vask::bench::Clock;
using vask::bench::ms_since;
using vask::bench::NoChat;
using vask::bench::QuietShell;
using vask::bench::status_page;

int main(int argc, char** argv) {
    int rounds = 7;
    int lookups = 200;
    if (!vask::bench::parse_rounds_and_lookups(argc, argv, rounds, lookups)) return 2;
    if (!vask::test::NginxServer::available()) {
        std::fprintf(stderr, "needs root and nginx\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "vask-lookup-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path www = pattern;
    const std::string page = status_page();
    std::ofstream(www / "vask.htm", std::ios::binary) << page;
    int status = 0;
    {
        vask::test::NginxServer nginx(www);

        vask::PollLoop loop;
        vask::HeadlessDesktop desktop;
        vask::test::MemorySettings settings;
        QuietShell shell;
        NoChat chat;
        vask::Form form("frmMain");
        vask::WindowControls c = vask::declare_window(form, loop);
        vask::FriendLookup lookup({loop, desktop, settings, shell}, c.kelu, chat);
        settings.values["KeluHostName0"] = nginx.url("/vask.htm");
        const std::string expected =
            "joe is ONLINE   192.0.2.7  Since  3:04:06 PM Wednesday, December 9, 2026";
        const std::string request = "GET /vask.htm\r\n";

        auto ours = [&] {
            const auto start = Clock::now();
            c.kelu.kelucmdButton[0]->click();
            const double took = ms_since(start);
            return c.kelu.kelulblStatus->caption() == expected ? took : -1.0;
        };
        auto plain = [&] {
            const auto start = Clock::now();
            const std::string reply = vask::bench::plain_fetch(nginx.address(), request);
            const double took = ms_since(start);
            return reply == page ? took : -1.0;
        };

        std::printf("friend lookup round trip against nginx at %s, page %zu bytes, %d rounds of %d\n",
                    nginx.address().c_str(), page.size(), rounds, lookups);
        std::printf("load average before: %s\n", vask::bench::load_average().c_str());
        for (int i = 0; i < 20; ++i) ours(), plain();  // warm up both paths and the server

        std::vector<double> ours_medians, plain_medians, ratios;
        for (int round = 0; round < rounds && status == 0; ++round) {
            std::vector<double> ours_ms, plain_ms;
            for (int i = 0; i < lookups; ++i) {
                const double a = ours(), b = plain();
                if (a < 0 || b < 0) {
                    std::fprintf(stderr, "a fetch failed: status line \"%s\"\n",
                                 c.kelu.kelulblStatus->caption().c_str());
                    status = 1;
                    break;
                }
                ours_ms.push_back(a);
                plain_ms.push_back(b);
            }
            if (status) break;
            const double o = vask::bench::spread(ours_ms).median, p = vask::bench::spread(plain_ms).median;
            ours_medians.push_back(o);
            plain_medians.push_back(p);
            ratios.push_back(o / p);
            std::printf("round %d: ours %.3f ms, plain %.3f ms, ratio %.2f\n", round + 1, o, p, o / p);
            std::fflush(stdout);
        }
        if (status == 0) {
            const auto o = vask::bench::spread(ours_medians), p = vask::bench::spread(plain_medians),
                       r = vask::bench::spread(ratios);
            std::printf("\nmedians over the rounds (min / median / max):\n");
            std::printf("  ours   %.3f / %.3f / %.3f ms\n", o.min, o.median, o.max);
            std::printf("  plain  %.3f / %.3f / %.3f ms\n", p.min, p.median, p.max);
            std::printf("  ratio  %.2f / %.2f / %.2f   (goal: 1.3 or less)\n", r.min, r.median, r.max);
        }
        std::printf("load average after: %s\n", vask::bench::load_average().c_str());
    }
    std::error_code ignored;
    fs::remove_all(www, ignored);
    return status;
}
