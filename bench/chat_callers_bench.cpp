// Resident memory per accepted chat caller: a fresh window takes 1, 100 and
// 256 callers (each sends one line, which the window shows), and the growth
// of the process's resident memory is divided by the callers. The same
// callers accepted by a plain POSIX loop that only holds their descriptors
// give the reference. Memory the system keeps for the connections (socket
// buffers) is not resident memory of the process and is not counted.
// Usage: chat_callers_bench [runs]
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/chat_bench_window.h"
#include "desktop/poll_loop.h"

namespace {

using namespace vask::bench;

// Connections to address:port made from this thread; the system completes
// them without waiting for the accept.
std::vector<int> call(const std::string& address, int port, int callers) {
    std::vector<int> fds;
    for (int i = 0; i < callers; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = loopback(port);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        check(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0, "connect");
        const std::string line = "caller " + std::to_string(i) + "\r\n";
        check(send_exactly(fd, line.data(), line.size()), "send");
        fds.push_back(fd);
    }
    return fds;
}

void hang_up(std::vector<int>& fds) {
    for (int fd : fds) ::close(fd);
    fds.clear();
}

// KiB of resident memory a caller adds to a window.
double chat_kib_per_caller(int callers, int run) {
    vask::PollLoop loop;
    BenchWindow window;
    const std::string address =
        "127." + std::to_string(::getpid() % 250 + 1) + ".45." + std::to_string(run % 250 + 1);
    window.start(loop, address, free_chat_port(), "Ann");
    loop.wait_until([] { return false; }, 20);
    ::malloc_trim(0);
    const long before = status_kib("VmRSS");
    std::vector<int> fds = call(window.address, window.chat().chatSocket2[0]->local_port(), callers);
    const std::string last = "caller " + std::to_string(callers - 1) + "\r\n";
    check(loop.wait_until(
              [&] {
                  const std::string& text = window.c().chattxtReceive->text();
                  return window.chat().open_callers() == callers && text.find(last) != std::string::npos;
              },
              10000),
          "every caller taken");
    const long after = status_kib("VmRSS");
    hang_up(fds);
    loop.wait_until([&] { return window.chat().open_callers() == 0; }, 10000);
    return double(after - before) / callers;
}

double plain_kib_per_caller(int callers) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = loopback(0);
    check(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0, "bind");
    check(::listen(listener, SOMAXCONN) == 0, "listen");
    socklen_t length = sizeof at;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
    ::malloc_trim(0);
    const long before = status_kib("VmRSS");
    std::vector<int> fds = call("127.0.0.1", ntohs(at.sin_port), callers);
    std::vector<int> taken;
    for (int i = 0; i < callers; ++i) {
        taken.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        char line[32];
        ::recv(taken.back(), line, sizeof line, 0);
    }
    const long after = status_kib("VmRSS");
    hang_up(fds);
    hang_up(taken);
    ::close(listener);
    return double(after - before) / callers;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    std::printf("resident memory per accepted caller, %d runs (load average %s)\n", runs,
                load_average().c_str());
    for (int callers : {1, 100, 256}) {
        std::vector<double> chat, plain;
        for (int run = 0; run < runs; ++run) {
            chat.push_back(chat_kib_per_caller(callers, run));
            plain.push_back(plain_kib_per_caller(callers));
        }
        const Spread c = spread(chat), p = spread(plain);
        std::printf("  %3d callers: chat  min %6.2f  median %6.2f  max %6.2f KiB a caller\n", callers, c.min,
                    c.median, c.max);
        std::printf("               plain min %6.2f  median %6.2f  max %6.2f KiB a caller\n", p.min, p.median,
                    p.max);
    }
    return 0;
}
