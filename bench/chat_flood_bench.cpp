// A caller that sends as fast as it can for a while (10 s by default) into a
// window's chat: the bytes per second taken into the receive box, the largest
// gap between ticks of a 10 ms timer on the window's loop (wall time, and the
// loop thread's own processor time between two ticks), and the peak resident
// memory above what the window held before. The same flood into a plain POSIX
// reader (recv into a buffer, dropped) gives the reference rate; runs
// alternate. Runs on one CPU (see pin_to_one_cpu).
// Usage: chat_flood_bench [runs] [seconds]
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/chat_bench_window.h"
#include "desktop/poll_loop.h"

namespace {

using namespace vask::bench;

double now_ms(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Sends lines for `seconds` on a connection to port at address, then closes.
void flood(const std::string& address, int port, double seconds, std::atomic<size_t>& sent) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = loopback(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    check(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0, "connect");
    std::string block;
    const std::string line = "Bob ... a line of a flood that never stops, sent as fast as it goes\r\n";
    while (block.size() < 64 * 1024) block += line;
    auto start = Clock::now();
    while (seconds_since(start) < seconds) {
        if (!send_exactly(fd, block.data(), block.size())) break;
        sent += block.size();
    }
    ::close(fd);
}

struct ChatRun {
    double rate;         // bytes a second into the receive box
    double gap_ms;       // largest tick gap, wall time
    double work_ms;      // largest processor time of the loop between two ticks
    long peak_kib;       // peak resident memory above the start
};

ChatRun chat_run(double seconds) {
    vask::PollLoop loop;
    BenchWindow window;
    window.start(loop, "127." + std::to_string(::getpid() % 250 + 1) + ".44.1", free_chat_port(), "Ann");
    vask::TextBox& box = *window.c().chattxtReceive;
    size_t shown = 0, last_size = 0;
    box.on_change = [&] {  // an append grows the text; the cut before it does not count
        if (box.text().size() > last_size) shown += box.text().size() - last_size;
        last_size = box.text().size();
    };
    reset_peak_memory();
    const long rss_before = status_kib("VmRSS");
    double last_wall = 0, last_cpu = 0, gap = 0, work = 0;
    auto timer = loop.start_timer(10, [&] {
        const double wall = now_ms(CLOCK_MONOTONIC), cpu = now_ms(CLOCK_THREAD_CPUTIME_ID);
        if (last_wall > 0) {
            gap = std::max(gap, wall - last_wall);
            work = std::max(work, cpu - last_cpu);
        }
        last_wall = wall;
        last_cpu = cpu;
    });

    std::atomic<size_t> sent{0};
    std::atomic<bool> done{false};
    auto start = Clock::now();
    std::thread peer([&] {
        flood(window.address, window.chat().chatSocket2[0]->local_port(), seconds, sent);
        done = true;
    });
    check(loop.wait_until([&] { return done && window.chat().open_callers() == 0 && shown > 0; },
                          int(seconds * 1000) + 60000),
          "the flood to end");
    const double elapsed = seconds_since(start);
    peer.join();
    loop.stop_timer(timer);
    check(shown >= sent, "every byte shown");
    return {double(shown) / elapsed, gap, work, status_kib("VmHWM") - rss_before};
}

double plain_run(double seconds) {
    int port = 0;
    int listener = listen_loopback(port);
    std::atomic<size_t> sent{0};
    std::thread peer([&] { flood("127.0.0.1", port, seconds, sent); });
    int fd = ::accept(listener, nullptr, nullptr);
    std::vector<char> buffer(16 * 1024);  // what the chat takes at a time
    size_t received = 0;
    auto start = Clock::now();
    for (ssize_t got; (got = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) received += size_t(got);
    const double elapsed = seconds_since(start);
    peer.join();
    ::close(fd);
    ::close(listener);
    return double(received) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    pin_to_one_cpu();
    std::vector<double> ours, plain, ratio, gaps, work, peak;
    for (int run = 0; run < runs; ++run) {
        plain.push_back(plain_run(seconds));
        ChatRun chat = chat_run(seconds);
        ours.push_back(chat.rate);
        ratio.push_back(chat.rate / plain.back());
        gaps.push_back(chat.gap_ms);
        work.push_back(chat.work_ms);
        peak.push_back(double(chat.peak_kib));
        std::printf("run %d: chat %.1f MB/s, plain %.1f MB/s; largest tick gap %.1f ms (%.1f ms of work); "
                    "peak memory +%ld KiB\n",
                    run, chat.rate / 1e6, plain.back() / 1e6, chat.gap_ms, chat.work_ms, chat.peak_kib);
    }
    const Spread o = spread(ours), p = spread(plain), r = spread(ratio), g = spread(gaps), w = spread(work),
                 m = spread(peak);
    std::printf("flood of %.0f s into the receive box, %d runs (load average %s)\n", seconds, runs,
                load_average().c_str());
    std::printf("  chat session         min %8.1f  median %8.1f  max %8.1f MB/s\n", o.min / 1e6,
                o.median / 1e6, o.max / 1e6);
    std::printf("  plain recv           min %8.1f  median %8.1f  max %8.1f MB/s\n", p.min / 1e6,
                p.median / 1e6, p.max / 1e6);
    std::printf("  rate chat / plain    min %8.3f  median %8.3f  max %8.3f\n", r.min, r.median, r.max);
    std::printf("  largest tick gap     min %8.1f  median %8.1f  max %8.1f ms (10 ms timer)\n", g.min,
                g.median, g.max);
    std::printf("  loop work, one tick  min %8.1f  median %8.1f  max %8.1f ms\n", w.min, w.median, w.max);
    std::printf("  peak memory          min %8.0f  median %8.0f  max %8.0f KiB above the start\n", m.min,
                m.median, m.max);
    return 0;
}
