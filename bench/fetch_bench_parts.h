#pragma once
// What the fetch benchmarks (friend lookup, https lookup, page check) share:
// a window interface and a chat that do nothing, a friend's status page, and
// the time since a start in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/shell.h"
#include "chat/chat_opener.h"

namespace vask::bench {

using Clock = std::chrono::steady_clock;

class QuietShell : public Shell {
public:
    void report_error(const std::string&) override {}
    void set_title(const std::string&) override {}
    void set_busy_pointer(PointerScope, bool) override {}
    void show_window() override {}
    void show_address_caption(const std::string&) override {}
    void select_tab(Tab) override {}
    void set_status_panel(int, const std::string&) override {}
};

class NoChat : public ChatOpener {
public:
    bool open_chat(const std::string&) override { return true; }
};

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The status page of an online user, about 1.5 KB as the publisher writes it.
inline std::string status_page() {
    std::string page =
        "<!STATUS=ONLINE>\r\n<!TIME=3:04:06 PM Wednesday, December 9, 2026>\r\n<!IP=192.0.2.7>\r\n"
        "<!USER=joe>\r\n<!VERSION=2.2>\r\n<HTML>\r\n<HEAD>\r\n</HEAD>\r\n"
        "<BODY  BGCOLOR=\"#000000\">\r\n";
    while (page.size() < 1500) page += "<P>You can reach me at my current IP Address: 192.0.2.7\r\n";
    return page + "</BODY>\r\n</HTML>\r\n";
}

// Reads "[--rounds N] [--lookups M]" into the two counts, each at least 1;
// false, with the usage printed, on anything else.
inline bool parse_rounds_and_lookups(int argc, char** argv, int& rounds, int& lookups) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--lookups") && i + 1 < argc)
            lookups = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--lookups M]\n", argv[0]);
            return false;
        }
    }
    return true;
}

}  // namespace vask::bench
