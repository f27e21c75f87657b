// Typed-line latency: from the Enter key in one window's send box to the
// line's arrival in the other window's receive box, two whole windows on one
// loop over loopback; against a plain POSIX write / poll / read of the same
// bytes over a loopback TCP connection, in the same run, trials alternating.
// Prints min / median / max over the trials of each trial's median latency,
// and their ratio (goal: 1.5 or less). Runs on one CPU (see pin_to_one_cpu).
// Usage: chat_latency_bench [trials] [lines per trial]
#include <netinet/tcp.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/chat_bench_window.h"
#include "desktop/ansi_text.h"
#include "desktop/poll_loop.h"

namespace {

using namespace vask::bench;

const std::string kLine = "a line typed in the chat, as long as most are";

double plain_trial(int writer, int reader, const std::string& bytes, int lines) {
    std::vector<char> buffer(bytes.size());
    std::vector<double> times;
    for (int i = 0; i < lines; ++i) {
        auto start = Clock::now();
        check(send_exactly(writer, bytes.data(), bytes.size()), "send");
        size_t got = 0;
        while (got < bytes.size()) {
            pollfd entry{reader, POLLIN, 0};
            check(::poll(&entry, 1, 5000) == 1, "poll");
            ssize_t n = ::recv(reader, buffer.data() + got, buffer.size() - got, 0);
            check(n > 0, "recv");
            got += size_t(n);
        }
        times.push_back(seconds_since(start));
    }
    return median(times);
}

double chat_trial(vask::EventLoop& loop, BenchWindow& from, BenchWindow& to, int lines) {
    vask::TextBox& send = *from.c().chattxtSend;
    vask::TextBox& box = *to.c().chattxtReceive;
    box.set_text("");
    const size_t line_bytes = vask::to_ansi("Ann ... " + kLine + "\r\n").size();
    std::vector<double> times;
    for (int i = 0; i < lines; ++i) {
        send.set_text(kLine);  // typed before the clock starts
        const size_t before = box.text().size();
        auto start = Clock::now();
        send.type_key(13);
        check(loop.wait_until([&] { return box.text().size() >= before + line_bytes; }, 5000), "the line");
        times.push_back(seconds_since(start));
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::atoi(argv[1]) : 11;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 1000;
    pin_to_one_cpu();

    vask::PollLoop loop;
    const int port = free_chat_port();
    const std::string base = "127." + std::to_string(::getpid() % 250 + 1) + ".43.";
    BenchWindow ann, bob;
    ann.start(loop, base + "1", port, "Ann");
    bob.start(loop, base + "2", port, "Bob");
    ann.c().chattxtIPAddress->set_text(bob.address);
    ann.c().chatcmdConnect->click();
    check(loop.wait_until([&] { return ann.chat().chatSocket1.connected(); }, 5000), "connect");
    check(loop.wait_until([&] { return bob.chat().open_callers() == 1; }, 5000), "accept");

    int listen_port = 0;
    int listener = listen_loopback(listen_port);
    int writer = plain_connect(listen_port);
    int reader = ::accept(listener, nullptr, nullptr);
    int on = 1;
    ::setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const std::string bytes = vask::to_ansi("Ann ... " + kLine + "\r\n");

    plain_trial(writer, reader, bytes, lines / 4);  // warm up
    chat_trial(loop, ann, bob, lines / 4);
    std::vector<double> plain, chat, ratio;
    for (int t = 0; t < trials; ++t) {
        plain.push_back(plain_trial(writer, reader, bytes, lines));
        chat.push_back(chat_trial(loop, ann, bob, lines));
        ratio.push_back(chat.back() / plain.back());
        if (std::getenv("VASK_BENCH_VERBOSE"))
            std::printf("trial %2d: plain %7.2f us, chat %7.2f us\n", t, plain.back() * 1e6,
                        chat.back() * 1e6);
    }
    ::close(writer);
    ::close(reader);
    ::close(listener);

    const Spread p = spread(plain), c = spread(chat), r = spread(ratio);
    std::printf("typed line, Enter to the other window's receive box: %d trials x %d lines "
                "(load average %s)\n",
                trials, lines, load_average().c_str());
    std::printf("  plain write/poll/read  min %7.2f  median %7.2f  max %7.2f us\n", p.min * 1e6,
                p.median * 1e6, p.max * 1e6);
    std::printf("  chat session           min %7.2f  median %7.2f  max %7.2f us\n", c.min * 1e6,
                c.median * 1e6, c.max * 1e6);
    std::printf("  ratio chat / plain     min %7.3f  median %7.3f  max %7.3f   (goal: median <= 1.5)\n",
                r.min, r.median, r.max);
    return 0;
}
