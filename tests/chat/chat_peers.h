#pragma once
// What the chat tests talk to: whole windows on the headless desktop (each
// with its own settings and desktop, all on one loop), and plain POSIX peers
// that show the exact bytes on the wire. Everything stays on loopback
// addresses of the test's own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/main_window.h"
#include "chat/chat_session.h"
#include "desktop/controls.h"
#include "desktop/headless_desktop.h"
#include "desktop/poll_loop.h"
#include "support/ftp_server.h"
#include "support/memory_settings.h"

namespace vask::test {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

inline sockaddr_in address_of(const std::string& address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &result.sin_addr);
    result.sin_port = htons(static_cast<uint16_t>(port));
    return result;
}

// A plain listener at address:port (0: any port), with the backlog given.
inline Fd plain_listener(const std::string& address, int port, int backlog = 16) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at = address_of(address, port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return Fd();
    if (::listen(fd.get(), backlog) != 0) return Fd();
    return fd;
}

inline int local_port(int fd) {
    sockaddr_in at{};
    socklen_t length = sizeof at;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0 ? ntohs(at.sin_port) : -1;
}

inline bool wait_readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeout_ms) == 1;
}

inline Fd accept_within(int listener, int timeout_ms) {
    if (!wait_readable(listener, timeout_ms)) return Fd();
    return Fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// A blocking connection from `from` (a loopback address; "" any) to address:port.
inline Fd plain_connect(const std::string& address, int port, const std::string& from = "") {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!from.empty()) {
        sockaddr_in local = address_of(from, 0);
        ::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in to = address_of(address, port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return Fd();
    return fd;
}

inline bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data.remove_prefix(size_t(sent));
    }
    return true;
}

// Everything the peer sends until it closes, or until timeout_ms passes.
inline std::string read_to_end(int fd, int timeout_ms = 5000) {
    std::string got;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                           std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_readable(fd, int(left.count()))) return got;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return got;
        got.append(buffer, size_t(n));
    }
}

// What has arrived within timeout_ms, without waiting for the close.
inline std::string read_available(int fd, size_t want, int timeout_ms = 5000) {
    std::string got;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < want) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                           std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_readable(fd, int(left.count()))) break;
        ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, want - got.size()), 0);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// One copy of the program's window on a loop shared with others: its own
// desktop and settings, listening at a loopback address of its own.
struct ChatWindow {
    HeadlessDesktop desktop;
    MemorySettings settings;
    std::unique_ptr<MainWindow> window;
    std::string address;

    // Loads the window with the chat port and name given; the listener binds
    // address:port.
    void start(EventLoop& loop, const std::string& at, int port, const std::string& name) {
        address = at;
        settings.values["chatPort"] = std::to_string(port);
        settings.values["chatName"] = name;
        window = std::make_unique<MainWindow>(loop, desktop, settings);
        window->chat().set_local_address(at);
        // No router: no test asks this machine's real gateway.
        window->chat().port_mapper().options.gateway = "none";
        window->chat().port_mapper().options.order = {MapProtocol::pcp, MapProtocol::natpmp};
        window->load();
    }
    ChatSession& chat() { return window->chat(); }
    ChatPageControls& c() { return window->c.chat; }
    const std::string& received() { return c().chattxtReceive->text(); }
    const std::string& status() { return c().chatlblStatusSocket1->caption(); }
    bool listening() { return chat().chatSocket2[0]->listening(); }
};

// A port in the registered range that nothing of this machine is using on
// every address (a program may listen on the wildcard address).
inline int fresh_chat_port() {
    static unsigned seed = unsigned(::getpid()) * 2654435761u;
    for (int tries = 0; tries < 200; ++tries) {
        seed = seed * 1103515245u + 12345u;
        int port = 20000 + int((seed >> 8) % 10000);
        Fd probe = plain_listener("0.0.0.0", port);
        if (probe) return port;
    }
    return 0;
}

// Runs the loop until done() holds; false when limit_ms passed first.
inline bool run_until(EventLoop& loop, const std::function<bool()>& done, int limit_ms = 5000) {
    return loop.wait_until(done, limit_ms);
}

inline void run_for(EventLoop& loop, int ms) {
    loop.wait_until([] { return false; }, ms);
}

}  // namespace vask::test
