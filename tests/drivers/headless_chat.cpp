// The program's core without a display, listening for chat calls with "Open
// Port on Router": a whole main window on the headless desktop and loop, with
// settings given on the command line, for tests and benchmarks that run it
// somewhere of their own (the home network of tests/support/home_network.h).
//
//   headless_chat [KEY=VALUE]... [--order pcp,natpmp,upnp] [--go-file PATH]
//                 [--wait-line MS]
//
// KEY=VALUE are stored settings ("chatPort=12480", "chatPortMap=1"). --order
// gives the protocols the router is asked by, in turn (all three when not
// given). Steps, each printing "name value" lines as it ends:
//   1. start-up (the listener starts):        listening PORT
//   2. with --go-file, waits (the loop running) until that file exists, then
//      checks "Open Port on Router" when it is clear
//   3. waits for the router's answer:         mapping held|no_answer|refused|off
//                                             protocol P / took_ms X /
//                                             external ADDRESS:PORT /
//                                             label TEXT / max_gap_ms Y
//      (max_gap_ms: the largest gap between ticks of a 10 ms timer from the
//      start-up to here, the window's responsiveness meanwhile)
//   4. with --wait-line, waits at most MS for text in the receive box:
//                                             received TEXT (CR LF shown as \r\n)
//   5. Exit:                                  exited
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/main_window.h"
#include "chat/chat_session.h"
#include "desktop/controls.h"
#include "desktop/headless_desktop.h"
#include "desktop/poll_loop.h"
#include "support/memory_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: headless_chat [KEY=VALUE]... [--order pcp,natpmp,upnp] [--go-file PATH] "
                 "[--wait-line MS]\n");
    std::exit(2);
}

std::vector<vask::MapProtocol> parse_order(const std::string& text) {
    std::vector<vask::MapProtocol> order;
    std::istringstream in(text);
    for (std::string name; std::getline(in, name, ',');) {
        if (name == "pcp") order.push_back(vask::MapProtocol::pcp);
        else if (name == "natpmp") order.push_back(vask::MapProtocol::natpmp);
        else if (name == "upnp") order.push_back(vask::MapProtocol::upnp);
        else usage();
    }
    return order;
}

const char* state_name(vask::PortMapping::State state) {
    using State = vask::PortMapping::State;
    switch (state) {
        case State::off:
            return "off";
        case State::asking:
            return "asking";
        case State::held:
            return "held";
        case State::no_answer:
            return "no_answer";
        case State::refused:
            return "refused";
    }
    return "?";
}

std::string shown(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\r') out += "\\r";
        else if (ch == '\n') out += "\\n";
        else out += ch;
    }
    return out;
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vask;
    test::MemorySettings settings;
    std::vector<MapProtocol> order;
    std::string go_file;
    int wait_line_ms = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (arg == "--order") order = parse_order(next());
        else if (arg == "--go-file") go_file = next();
        else if (arg == "--wait-line") wait_line_ms = std::atoi(next().c_str());
        else if (!settings.take_assignment(arg)) usage();
    }

    PollLoop loop;
    HeadlessDesktop desktop;
    MainWindow window(loop, desktop, settings);
    PortMapper& mapper = window.chat().port_mapper();
    if (!order.empty()) mapper.options.order = order;

    // The window's responsiveness: the largest gap between ticks.
    Clock::time_point last_tick = Clock::now();
    Clock::duration max_gap{};
    loop.start_timer(10, [&] {
        const Clock::time_point now = Clock::now();
        max_gap = std::max(max_gap, now - last_tick);
        last_tick = now;
    });

    window.load();
    WindowControls& c = window.c;
    std::printf("listening %d\n", window.chat().chatSocket2[0]->listening()
                                      ? window.chat().chatSocket2[0]->local_port()
                                      : 0);
    std::fflush(stdout);

    if (!go_file.empty()) {
        loop.wait_until([&] { return file_exists(go_file); }, 60'000);
        if (!c.chat.chatchkPortMap->checked()) c.chat.chatchkPortMap->set_value(1);
    }
    // The 6 s bound of the mapper, and a margin.
    loop.wait_until([&] { return mapper.idle() && mapper.mapping().state != PortMapping::State::asking; },
                    10'000);
    max_gap = std::max(max_gap, Clock::now() - last_tick);  // the gap still open counts too
    const PortMapping& m = mapper.mapping();
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("mapping %s\nprotocol %s\ntook_ms %.3f\nexternal %s:%d\nlabel %s\nmax_gap_ms %.3f\n",
                state_name(m.state), protocol_name(m.protocol), ms(m.took), m.external_address.c_str(),
                m.external_port, c.chat.chatlblPortMap->caption().c_str(), ms(max_gap));
    std::fflush(stdout);

    if (wait_line_ms >= 0) {
        loop.wait_until([&] { return !c.chat.chattxtReceive->text().empty(); }, wait_line_ms);
        std::printf("received %s\n", shown(c.chat.chattxtReceive->text()).c_str());
        std::fflush(stdout);
    }
    window.ExitProgram();
    std::printf("exited\n");
    std::fflush(stdout);
    return 0;
}
