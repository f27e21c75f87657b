#pragma once
// What the chat benchmarks share: a whole window on the headless desktop
// with settings in memory, listening on a loopback address of its own, and
// the figures every benchmark prints (min / median / max, the load average,
// resident memory).
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/settings.h"
#include "bench/socket_bench_peer.h"
#include "chat/chat_session.h"
#include "desktop/controls.h"
#include "desktop/headless_desktop.h"

namespace vask::bench {

class BenchSettings : public Settings {
public:
    std::map<std::string, std::string> values;
    std::string ReadSetting(const std::string& key, const std::string& default_value) override {
        auto it = values.find(key);
        return it == values.end() ? default_value : it->second;
    }
    void WriteSetting(const std::string& key, const std::string& value) override { values[key] = value; }
};

// A window whose chat listens at address:port.
struct BenchWindow {
    HeadlessDesktop desktop;
    BenchSettings settings;
    std::unique_ptr<MainWindow> window;
    std::string address;

    void start(EventLoop& loop, const std::string& at, int port, const std::string& name) {
        address = at;
        settings.values["chatPort"] = std::to_string(port);
        settings.values["chatName"] = name;
        window = std::make_unique<MainWindow>(loop, desktop, settings);
        window->chat().set_local_address(at);
        window->load();
        check(window->chat().chatSocket2[0]->listening(), "the chat listener");
    }
    ChatSession& chat() { return window->chat(); }
    ChatPageControls& c() { return window->c.chat; }
};

// A port free on every address, for the chat listeners.
inline int free_chat_port() {
    for (int port = 20000 + int(::getpid() % 9000); port < 30000; port += 11) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
        ::close(fd);
        if (free) return port;
    }
    check(false, "a free port");
    return 0;
}

inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Starts the peak of resident memory (VmHWM) over from now.
inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Spread {
    double min, median, max;
};

inline Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), median(values), values.back()};
}

}  // namespace vask::bench
