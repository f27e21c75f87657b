// Callers that misbehave, each on a thread of its own against one window:
// the window stays responsive (its timers keep ticking), its memory stays
// bounded, nothing crashes, and the listener still takes the next caller.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "chat/chat_text.h"
#include "chat_peers.h"

#if defined(__SANITIZE_ADDRESS__)
#define VASK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VASK_ASAN 1
#endif
#endif

namespace vask::test {
namespace {

// The largest gap between ticks of a 10 ms timer on the loop, as wall time
// and as the loop thread's own processor time. On a busy machine the thread
// may wait for a processor; the processor time between two ticks is the work
// the loop did meanwhile, which a handler holding up the window makes long.
class TickWatch {
public:
    explicit TickWatch(EventLoop& loop) : loop_(loop) {
        id_ = loop.start_timer(10, [this] {
            const double wall = now_ms(CLOCK_MONOTONIC), cpu = now_ms(CLOCK_THREAD_CPUTIME_ID);
            if (ticked_) {
                largest_wall_ = std::max(largest_wall_, wall - last_wall_);
                largest_cpu_ = std::max(largest_cpu_, cpu - last_cpu_);
            }
            ticked_ = true;
            last_wall_ = wall;
            last_cpu_ = cpu;
        });
    }
    ~TickWatch() { loop_.stop_timer(id_); }
    double largest_wall_ms() const { return largest_wall_; }
    double largest_cpu_ms() const { return largest_cpu_; }

private:
    static double now_ms(clockid_t clock) {
        timespec ts{};
        ::clock_gettime(clock, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    EventLoop& loop_;
    EventLoop::Id id_ = 0;
    bool ticked_ = false;
    double last_wall_ = 0, last_cpu_ = 0, largest_wall_ = 0, largest_cpu_ = 0;
};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Starts the peak (VmHWM) over from what is resident now.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool well_formed_utf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3
                                                     : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// The peer's side: runs on its own thread; may hold until the window side
// has looked at the state it made.
struct Peer {
    std::string address;
    int port = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> holding{false};
    std::atomic<int> closed_by_window{0};
    std::atomic<size_t> sent{0};
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;

    void hold() {
        std::unique_lock lock(mutex);
        holding = true;
        released_cv.wait(lock, [this] { return released; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        released_cv.notify_all();
    }
};

bool closed_now(int fd) {
    char byte;
    ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

const std::string kFloodLine = "Bob ... a line of a flood that never stops, sent as fast as it goes\r\n";

struct BadPeer {
    const char* name;
    std::function<void(Peer&)> run;  // the peer's thread
    // While the peer holds: what the window must show before it lets go.
    std::function<bool(ChatWindow&)> while_held;
    std::function<void(ChatWindow&, Peer&)> check;  // once the peer is done and gone
};

const std::vector<BadPeer>& bad_peers() {
    static const std::vector<BadPeer> peers = {
        {"a flood of 100 MiB",
         [](Peer& p) {
             Fd fd = plain_connect(p.address, p.port);
             std::string block;
             while (block.size() < 64 * 1024) block += kFloodLine;
             while (p.sent < 100u * 1024 * 1024) {
                 if (!send_all(fd.get(), block)) return;
                 p.sent += block.size();
             }
         },
         nullptr,
         [](ChatWindow& w, Peer& p) {
             EXPECT_GE(p.sent, 100u * 1024 * 1024);
             EXPECT_LE(w.received().size(), kReceiveLimitBytes);
             // The cut moves forward to a line end: up to one line less than the half stays.
             EXPECT_GE(w.received().size(), kReceiveKeepBytes - kFloodLine.size());
             EXPECT_EQ(w.received().compare(0, kFloodLine.size(), kFloodLine), 0) << "cut after a line end";
             EXPECT_EQ(w.received().substr(w.received().size() - kFloodLine.size()), kFloodLine);
         }},
        {"binary junk and NULs",
         [](Peer& p) {
             Fd fd = plain_connect(p.address, p.port);
             std::string junk(8 * 1024 * 1024, '\0');
             std::uint32_t state = 12345;
             for (size_t i = 0; i < junk.size(); ++i) {
                 state = state * 1664525u + 1013904223u;
                 junk[i] = (state >> 29) == 0 ? '\0' : char(state >> 24);  // one in eight a NUL
             }
             send_all(fd.get(), junk);
         },
         nullptr,
         [](ChatWindow& w, Peer&) {
             const std::string& text = w.received();
             EXPECT_LE(text.size(), kReceiveLimitBytes);
             EXPECT_GT(text.size(), 0u);
             EXPECT_TRUE(well_formed_utf8(text));
             for (unsigned char b : text)
                 if (b < 0x20 && b != '\r' && b != '\n' && b != '\t') {
                     ADD_FAILURE() << "control byte " << int(b) << " reached the box";
                     break;
                 }
             EXPECT_NE(text.find("\xE2\x90\x80"), std::string::npos) << "NULs show as their picture";
         }},
        {"300 callers at once",
         [](Peer& p) {
             std::vector<Fd> callers;
             for (int i = 0; i < 300; ++i) {
                 callers.push_back(plain_connect(p.address, p.port));
                 if (callers.back()) send_all(callers.back().get(), "caller " + std::to_string(i) + "\r\n");
             }
             p.hold();
             for (Fd& caller : callers)
                 if (!caller || closed_now(caller.get())) ++p.closed_by_window;
         },
         [](ChatWindow& w) { return w.chat().open_callers() == ChatSession::kMaxCallers; },
         [](ChatWindow& w, Peer& p) {
             EXPECT_EQ(p.closed_by_window, 300 - ChatSession::kMaxCallers);
             EXPECT_LE(w.chat().ChatLastSocket, ChatSession::kMaxCallers);
             EXPECT_LE(w.c().chattxtIPAddress->list_count(), ChatSession::kMaxAddressRows);
             // The first come are taken; the rest are closed at once.
             EXPECT_NE(w.received().find("caller 0\r\n"), std::string::npos);
             EXPECT_NE(w.received().find("caller 255\r\n"), std::string::npos);
             EXPECT_EQ(w.received().find("caller 256\r\n"), std::string::npos);
         }},
        {"callers that connect and close at once",
         [](Peer& p) {
             for (int i = 0; i < 200; ++i) plain_connect(p.address, p.port);
         },
         nullptr,
         [](ChatWindow& w, Peer&) {
             EXPECT_EQ(w.chat().open_callers(), 0);
             EXPECT_EQ(w.received(), "");
         }},
        {"a half-open caller",
         [](Peer& p) {
             Fd fd = plain_connect(p.address, p.port);
             send_all(fd.get(), "half a li");
             ::shutdown(fd.get(), SHUT_WR);  // says no more, keeps listening
             if (wait_readable(fd.get(), 10000) && closed_now(fd.get())) ++p.closed_by_window;
         },
         nullptr,
         [](ChatWindow& w, Peer& p) {
             EXPECT_EQ(w.received(), "half a li");
             EXPECT_EQ(p.closed_by_window, 1) << "its element is closed and free again";
         }},
    };
    return peers;
}

TEST(ChatBadPeers, TheWindowStaysResponsiveAndBoundedAndTheListenerGoesOn) {
    for (const BadPeer& bad : bad_peers()) {
        SCOPED_TRACE(bad.name);
        PollLoop loop;
        ChatWindow w;
        const int port = fresh_chat_port();
        w.start(loop, fresh_loopback_address(), port, "Ann");
        ASSERT_TRUE(w.listening());
        reset_peak_memory();
        const long rss_before = status_kib("VmRSS");

        Peer peer;
        peer.address = w.address;
        peer.port = port;
        double largest_gap = 0, largest_work = 0;
        {
            TickWatch ticks(loop);
            std::thread thread([&] {
                bad.run(peer);
                peer.done = true;
            });
            const bool held = run_until(
                loop, [&] { return peer.done || (peer.holding && (!bad.while_held || bad.while_held(w))); },
                120000);
            EXPECT_TRUE(held) << "open callers " << w.chat().open_callers();
            if (peer.holding) run_for(loop, 300);  // whatever is still on its way
            peer.release();
            const bool gone =
                run_until(loop, [&] { return peer.done && w.chat().open_callers() == 0; }, 60000);
            thread.join();
            EXPECT_TRUE(gone) << "open callers " << w.chat().open_callers();
            run_for(loop, 50);
            largest_gap = ticks.largest_wall_ms();
            largest_work = ticks.largest_cpu_ms();
        }
        const long peak_growth = status_kib("VmHWM") - rss_before;
        std::printf("[ %s ] largest tick gap %.1f ms (%.1f ms of work), peak memory +%ld KiB\n", bad.name,
                    largest_gap, largest_work, peak_growth);
        bad.check(w, peer);
        // The timer ticks every 10 ms; a window held up by the peer would work
        // for hundreds of milliseconds between two ticks. The wall-time bound
        // leaves room for a machine busy with other work.
        EXPECT_LT(largest_work, 50.0);
        EXPECT_LT(largest_gap, 250.0);
#ifndef VASK_ASAN  // the sanitizer keeps freed memory aside for a while
        EXPECT_LT(peak_growth, 64 * 1024) << "KiB more at the peak";
#endif
        // The listener still takes the next caller.
        Fd good = plain_connect(w.address, port);
        ASSERT_TRUE(good);
        ASSERT_TRUE(send_all(good.get(), "still here\r\n"));
        EXPECT_TRUE(run_until(loop, [&] {
            const std::string& text = w.received();
            return text.size() >= 12 && text.compare(text.size() - 12, 12, "still here\r\n") == 0;
        }));
    }
}

}  // namespace
}  // namespace vask::test
