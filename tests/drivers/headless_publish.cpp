// The program's core without a display, publishing: a whole main window on
// the headless desktop and loop, with settings given on the command line,
// pressing "Online" as often as asked. For tests and benchmarks that run the
// program somewhere of its own (the home network of tests/support/home_network.h).
//
//   headless_publish [KEY=VALUE]... [--rounds N] [--public-every-other]
//                    [--uploaded PATH] [--stun-queries N]
//
// KEY=VALUE are stored settings ("FTP_ServerIP=203.0.113.10", "STUN_Server=...").
// The page is written in the current folder. --public-every-other clears
// "Publish Public Address" before even rounds and checks it before odd ones.
// --uploaded names where the server stores the page, to compare it with ours.
// --stun-queries asks the STUN server N times more on its own, afterwards.
// Prints one block a round, "name value" a line:
//   round 0 / public 0 / ms 1012.345 (from "Online" to the page uploaded) /
//   marker 10.77.0.2 / title Vask = 10.77.0.2 / panel3 ... / uploaded 1
// then "stun_ms X" for each extra query ("stun_error ..." when it failed).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/main_window.h"
#include "desktop/controls.h"
#include "desktop/headless_desktop.h"
#include "desktop/poll_loop.h"
#include "net/stun_client.h"
#include "publish/publisher.h"
#include "support/file_bytes.h"
#include "support/memory_settings.h"

namespace {

std::string ip_marker(const std::string& page) {
    const std::size_t at = page.find("<!IP=");
    if (at == std::string::npos) return "";
    return page.substr(at + 5, page.find('>', at) - at - 5);
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: headless_publish [KEY=VALUE]... [--rounds N] [--public-every-other] "
                 "[--uploaded PATH] [--stun-queries N]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vask;
    test::MemorySettings settings;
    int rounds = 1, stun_queries = 0;
    bool alternate = false;
    std::string uploaded;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (arg == "--rounds") rounds = std::atoi(next().c_str());
        else if (arg == "--public-every-other") alternate = true;
        else if (arg == "--uploaded") uploaded = next();
        else if (arg == "--stun-queries") stun_queries = std::atoi(next().c_str());
        else if (!settings.take_assignment(arg)) usage();
    }

    PollLoop loop;
    HeadlessDesktop desktop;
    MainWindow window(loop, desktop, settings);
    window.load();

    WindowControls& c = window.c;
    for (int round = 0; round < rounds; ++round) {
        if (alternate) c.vask.vaskchkPublicIP->set_value(round % 2);
        const auto start = std::chrono::steady_clock::now();
        c.vask.vaskcmdAutomaticOn->click();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const std::string page = test::read_bytes(c.vask.vasktxtLocalFile->text());
        std::printf("round %d\npublic %d\nms %.3f\nmarker %s\ntitle %s\npanel3 %s\n", round,
                    c.vask.vaskchkPublicIP->value(), ms, ip_marker(page).c_str(),
                    window.form.caption().c_str(), c.shell.vaskStatus->panel(3).text.c_str());
        if (!uploaded.empty()) std::printf("uploaded %d\n", !page.empty() && test::read_bytes(uploaded) == page);
        std::fflush(stdout);
    }
    net::StunClient stun(loop);
    for (int i = 0; i < stun_queries; ++i) {
        net::StunResult result = stun.query(window.publisher().stun_server());
        if (result.answered)
            std::printf("stun_ms %.3f\n", std::chrono::duration<double, std::milli>(result.elapsed).count());
        else std::printf("stun_error %s\n", result.error.c_str());
    }
    return 0;
}
