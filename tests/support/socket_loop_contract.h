#pragma once
// The socket's buffering on every event loop of the program, as one typed
// suite: the headless poll loop and the desktop program's Qt loop each
// instantiate it
//   INSTANTIATE_TYPED_TEST_SUITE_P(Poll, SocketLoopContract, PollLoop);
// Reads are served from blocks received at once and blocking writes are
// gathered, while transfer loops run pending events between small chunks:
// these tests hold the byte stream, its end and its errors to what the
// callers see chunk by chunk.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "desktop/event_loop.h"
#include "net/socket.h"
#include "tests/net/loopback_peer.h"

namespace vask::test {

// Bytes that show where each one belongs.
inline std::string pattern_bytes(std::size_t count, unsigned seed = 1) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 16);
    }
    return bytes;
}

template <class Loop>
class SocketLoopContract : public ::testing::Test {
protected:
    void SetUp() override {
        socket.set_time_limit(10'000);  // a fault fails the test instead of hanging it
        ASSERT_EQ(socket.connect(kLoopback, listener.port()), 0) << socket.last_error();
        peer = listener.accept();
        ASSERT_TRUE(peer);
    }

    // The peer reads on the loop, as a server beside the window would, at
    // most `per_call` bytes each time it is ready; `closed` once it sees the end.
    EventLoop::Id drain_peer(std::string& into, bool& closed, std::size_t per_call = 65536) {
        return loop.watch_fd(peer.get(), true, false, [this, &into, &closed, per_call](FdReady) {
            std::vector<char> chunk(per_call);
            ssize_t got = ::recv(peer.get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (got > 0) into.append(chunk.data(), std::size_t(got));
            else if (got == 0 || !(errno == EAGAIN || errno == EINTR)) closed = true;
        });
    }

    bool peer_readable() const { return wait_readable(peer.get(), 0); }

    Loop loop;
    PlainListener listener;
    Socket socket{loop};
    Fd peer;
};

TYPED_TEST_SUITE_P(SocketLoopContract);

TYPED_TEST_P(SocketLoopContract, WritesOfEverySizeArriveWholeAndInOrder) {
    auto& loop = this->loop;
    auto& socket = this->socket;
    std::string received;
    bool closed = false;
    const auto watch = this->drain_peer(received, closed, 4096);  // a slow reader
    std::string sent;
    unsigned seed = 1;
    for (int round = 0; round < 2; ++round)
        for (std::size_t size : {1u, 4095u, 4096u, 4097u, 65535u, 65536u, 65537u, (1u << 20) + 17u, 100u}) {
            const std::string chunk = pattern_bytes(size, seed++);
            ASSERT_EQ(socket.write(chunk), int(size));
            sent += chunk;
            loop.do_events();
        }
    EXPECT_EQ(socket.disconnect(), 0) << socket.last_error();
    ASSERT_TRUE(loop.wait_until([&] { return closed; }, 30'000)) << received.size() << " of " << sent.size();
    loop.unwatch(watch);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

// The system's buffers are full and the socket still holds bytes when a
// blocking socket is disconnected: it waits (running the loop) until the
// peer has made room for all of them.
TYPED_TEST_P(SocketLoopContract, DisconnectWaitsUntilTheSystemTookEverythingTheSocketHolds) {
    auto& loop = this->loop;
    auto& socket = this->socket;
    socket.set_blocking(false);
    std::string sent;
    const std::string block = pattern_bytes(64 * 1024, 9);
    int taken = 0;
    for (int i = 0; i < 4096 && (taken = socket.write(block)) > 0; ++i) sent.append(block, 0, std::size_t(taken));
    ASSERT_EQ(taken, -1) << "the peer reads nothing yet: the system's buffers fill up";
    socket.set_blocking(true);
    std::string received;
    bool closed = false;
    EventLoop::Id watch = 0;
    const auto start_reading = loop.start_timer(20, [&] {
        if (!watch) watch = this->drain_peer(received, closed);
    });
    EXPECT_EQ(socket.disconnect(), 0) << socket.last_error();
    EXPECT_TRUE(watch) << "the peer only started reading while disconnect waited";
    loop.stop_timer(start_reading);
    if (!watch) watch = this->drain_peer(received, closed);
    ASSERT_TRUE(loop.wait_until([&] { return closed; }, 30'000)) << received.size() << " of " << sent.size();
    loop.unwatch(watch);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

TYPED_TEST_P(SocketLoopContract, AGatheredWriteGoesOutWhenTheLoopRuns) {
    auto& socket = this->socket;
    ASSERT_EQ(socket.write("ping"), 4);
    // No further call on the socket: the loop hands it over by itself.
    EXPECT_TRUE(this->loop.wait_until([&] { return this->peer_readable(); }, 5000));
    EXPECT_EQ(recv_exactly(this->peer.get(), 4), "ping");
    EXPECT_TRUE(socket.connected());
}

// A write taken into the gather buffer, then the peer goes away before it is
// handed over: the failure is not lost, it fails what comes next.
TYPED_TEST_P(SocketLoopContract, AGatheredWriteToAPeerThatWentAwayFailsTheNextWriteAndTheDisconnect) {
    auto& loop = this->loop;
    struct Case {
        const char* what;
        bool reset;      // the peer resets; else it closes in order and we write on
        bool run_loop;   // the loop runs (and tries to hand it over) before the next call
    };
    for (const Case& c : {Case{"reset, then disconnect", true, false}, Case{"reset, loop, write", true, true},
                          Case{"orderly close, writes on", false, true}}) {
        SCOPED_TRACE(c.what);
        Socket socket(loop);
        PlainListener listener;
        ASSERT_EQ(socket.connect(kLoopback, listener.port()), 0);
        Fd peer = listener.accept();
        ASSERT_EQ(socket.write(std::string(100, 'g')), 100);
        if (c.reset) close_with_reset(peer);
        else peer.reset();
        if (c.run_loop) loop.wait_until([] { return false; }, 20);
        if (c.reset && !c.run_loop) {
            EXPECT_EQ(socket.disconnect(), -1);
        } else {
            // A closed peer answers the first bytes with a reset: later ones fail.
            int result = 0;
            for (int i = 0; i < 1000 && result >= 0; ++i) {
                result = socket.write(std::string(4096, 'w'));
                loop.do_events();
            }
            EXPECT_EQ(result, -1);
            const int error = socket.last_error();
            EXPECT_EQ(socket.write("x"), -1) << "the failure stays";
            EXPECT_EQ(socket.last_error(), error);
            EXPECT_EQ(socket.disconnect(), -1);
        }
        EXPECT_TRUE(socket.last_error() == EPIPE || socket.last_error() == ECONNRESET) << socket.last_error();
        EXPECT_FALSE(socket.connected()) << "closed all the same";
    }
}

TYPED_TEST_P(SocketLoopContract, AWriteThatTimedOutMakesTheDisconnectGiveUpAtOnce) {
    auto& loop = this->loop;
    auto& socket = this->socket;
    socket.set_time_limit(50);  // the peer reads nothing: the system's buffers fill up
    const std::string block(256 * 1024, 'b');
    int result = 0;
    for (int i = 0; i < 4096 && result >= 0; ++i) result = socket.write(block);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(socket.last_error(), ETIMEDOUT);
    EXPECT_EQ(socket.write("more"), -1);
    EXPECT_EQ(socket.last_error(), ETIMEDOUT);
    int ticks = 0;
    const auto timer = loop.start_timer(1, [&] { ++ticks; });
    EXPECT_EQ(socket.disconnect(), -1);
    EXPECT_EQ(socket.last_error(), ETIMEDOUT);
    loop.stop_timer(timer);
    EXPECT_EQ(ticks, 0) << "disconnect ran the loop: it waited again";
    EXPECT_FALSE(socket.connected());
}

TYPED_TEST_P(SocketLoopContract, ReadsOfEverySizeDeliverTheStreamInOrderUpToItsEnd) {
    auto& loop = this->loop;
    auto& socket = this->socket;
    const std::string data = pattern_bytes((1u << 20) + 17u, 7);
    // The sender shares nothing with the loop but its own descriptor.
    std::thread sender([&data, fd = this->peer.release()] {
        send_all(fd, data);
        ::close(fd);
    });
    std::string received;
    const int sizes[] = {1, 1023, 1024, 4095, 4096, 4097, 65535, 65536, 65537, 300'000};
    std::vector<char> buffer(300'000);
    int got = 0;
    for (int i = 0; (got = socket.read(buffer.data(), sizes[i % 10])) > 0; ++i) {
        EXPECT_LE(got, sizes[i % 10]);
        EXPECT_EQ(socket.last_count(), got);
        received.append(buffer.data(), std::size_t(got));
        loop.do_events();
    }
    sender.join();
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(socket.end_of_data());
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
}

// Bytes already taken from the system are delivered before the end or the
// error that came after them.
TYPED_TEST_P(SocketLoopContract, BufferedBytesAreReadBeforeThePeersCloseOrReset) {
    auto& loop = this->loop;
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        Socket socket(loop);
        socket.set_time_limit(5000);
        PlainListener listener;
        ASSERT_EQ(socket.connect(kLoopback, listener.port()), 0);
        Fd peer = listener.accept();
        const std::string data = pattern_bytes(10'000, 3);
        ASSERT_TRUE(send_all(peer.get(), data));
        ASSERT_TRUE(loop.wait_until([&] { return socket.data_waiting() >= 10'000; }, 5000));
        std::string received;
        ASSERT_EQ(socket.read(received, 1), 1);  // takes what is there into the buffer
        if (reset) close_with_reset(peer);
        else peer.reset();
        loop.wait_until([] { return false; }, 10);
        EXPECT_FALSE(socket.end_of_data());
        std::string piece;
        while (socket.read(piece, 1024) > 0) received += piece;
        EXPECT_TRUE(received == data) << received.size();
        EXPECT_TRUE(socket.end_of_data());
        if (reset) {
            EXPECT_EQ(socket.read(piece, 1024), -1);
            EXPECT_EQ(socket.last_error(), ECONNRESET);
        } else {
            EXPECT_EQ(socket.read(piece, 1024), 0);
        }
    }
}

// A transfer loop (blocking reads of 1024 bytes, pending events between them)
// while another socket lives on notifications: its notices keep coming during
// the transfer, each for bytes that are there, nothing lost or doubled.
TYPED_TEST_P(SocketLoopContract, NotificationsOfAnotherSocketComeDuringATransferLoop) {
    auto& loop = this->loop;
    auto& socket = this->socket;
    PlainListener chat_listener;
    Socket chat(loop, 1);
    ASSERT_EQ(chat.connect(kLoopback, chat_listener.port()), 0);
    Fd chat_peer = chat_listener.accept();
    chat.set_blocking(false);
    std::string chat_received;
    int notices = 0, empty_notices = 0, notices_during_transfer = 0;
    bool transferring = true;
    chat.on_data_arrived = [&](int index, int count) {
        EXPECT_EQ(index, 1);
        ++notices;
        notices_during_transfer += transferring;
        std::string piece;
        int read = 0;
        while (chat.read(piece, 100) > 0) {
            chat_received += piece;
            read += int(piece.size());
        }
        if (read == 0) ++empty_notices;
        EXPECT_GE(read, count) << "a notice counts bytes that are there";
    };
    std::string chat_sent;
    int line = 0;
    const auto timer = loop.start_timer(3, [&] {
        const std::string text = "line " + std::to_string(line++) + "\r\n";
        chat_sent += text;
        send_all(chat_peer.get(), text);
    });

    // A paced sender: the transfer takes a while.
    const std::string data = pattern_bytes(8u << 20, 5);
    std::thread sender([&data, fd = this->peer.release()] {
        for (std::size_t at = 0; at < data.size(); at += 256 * 1024) {
            send_all(fd, std::string_view(data).substr(at, 256 * 1024));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(fd);
    });
    std::string received;
    char buffer[1024];
    int got = 0;
    while ((got = socket.read(buffer, int(sizeof buffer))) > 0) {
        received.append(buffer, std::size_t(got));
        loop.do_events();
    }
    sender.join();
    transferring = false;
    loop.stop_timer(timer);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(received == data);
    ASSERT_TRUE(loop.wait_until([&] { return chat_received.size() == chat_sent.size(); }, 5000));
    EXPECT_EQ(chat_received, chat_sent);
    EXPECT_GT(notices_during_transfer, 0);
    EXPECT_EQ(empty_notices, 0);
}

REGISTER_TYPED_TEST_SUITE_P(SocketLoopContract, WritesOfEverySizeArriveWholeAndInOrder,
                            DisconnectWaitsUntilTheSystemTookEverythingTheSocketHolds,
                            AGatheredWriteGoesOutWhenTheLoopRuns,
                            AGatheredWriteToAPeerThatWentAwayFailsTheNextWriteAndTheDisconnect,
                            AWriteThatTimedOutMakesTheDisconnectGiveUpAtOnce,
                            ReadsOfEverySizeDeliverTheStreamInOrderUpToItsEnd,
                            BufferedBytesAreReadBeforeThePeersCloseOrReset,
                            NotificationsOfAnotherSocketComeDuringATransferLoop);

}  // namespace vask::test
