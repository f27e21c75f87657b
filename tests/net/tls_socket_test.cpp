// The TLS layer over the socket: verification of names and addresses, the
// handshake waiting through the loop, decrypted bytes as the stream (line
// mode kept), the peer's close with and without close_notify, bytes injected
// before the handshake, and sessions resumed. The server is OpenSSL on a
// thread of the test, with certificates of a test authority.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/poll_loop.h"
#include "net/socket.h"
#include "net/tls_socket.h"
#include "tests/net/tls_peer.h"

namespace vask {
namespace {

using test::IssuedCertificate;
using test::PlainListener;
using test::TlsPeer;
using test::TlsPeerOptions;
using test::TlsTestCertificates;
using test::serving;

TlsTestCertificates* certificates = nullptr;

// The i / 251 term shifts the pattern every 251 bytes, so blocks do not simply repeat and a chunk
// that is dropped, repeated or out of place shows as a mismatch. For example, i = 1 gives 7, and i
// = 251 gives (1757 + 1) & 0xff = 222.
std::string patterned(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

class TlsSocketTest : public ::testing::Test {
protected:
    // Every test is skipped when the certificates could not be made; otherwise `trust` holds the
    // trusted authority's certificate for the test's whole life, and the untrusted case relies on
    // the other authority not being in it.
    void SetUp() override {
        certificates = test::tls_test_certificates();
        if (!certificates) GTEST_SKIP() << "needs openssl";
        trust = std::make_unique<test::TrustedAuthority>(certificates->trusted->certificate());
    }

    // A new connection of `socket` to the listener.
    void connect() {
        // Each TlsPeer accepts one connection from the fixture's listener, so a test connects once
        // per peer.
        ASSERT_TRUE(socket.set_remote_host("127.0.0.1"));
        ASSERT_TRUE(socket.set_remote_port(listener.port()));
        ASSERT_EQ(socket.connect(), 0) << socket.last_error();
    }
    // Reads until `size` bytes came or the stream ended.
    std::string read_bytes(std::size_t size, int piece = 1024) {
        // The result can be shorter than `size` when read() returns 0 or less first, and the tests
        // compare it with the whole expected text.
        std::string received;
        std::string chunk;
        while (received.size() < size) {
            const int got = tls.read(chunk, piece);
            if (got <= 0) break;
            received += chunk;
        }
        return received;
    }

    // Members are destroyed in reverse order: tls before socket, and socket before loop, so the
    // layer never outlives the socket it wraps.
    std::unique_ptr<test::TrustedAuthority> trust;
    PollLoop loop;
    PlainListener listener;
    Socket socket{loop};
    TlsSocket tls{socket};
};

TEST_F(TlsSocketTest, AVerifiedNameCarriesDataBothWaysAndEndsWithCloseNotify) {
    // 3 << 20 is 3,145,728 bytes and 2 << 20 is 2,097,152 bytes, many TLS records each way, so the
    // stream has to join records on both sides.
    const std::string download = patterned(3 << 20), upload = patterned(2 << 20);
    std::string uploaded;
    bool close_notify = false;
    // The script runs on the peer's thread. `uploaded` and `close_notify` are only read after
    // peer.join(), so the two threads never share them at the same time.
    TlsPeer peer(listener, serving(certificates->name), [&](SSL* ssl, int) {
        test::ssl_write_all(ssl, download);
        close_notify = test::read_until_close_notify(ssl, uploaded);
    });
    connect();
    ASSERT_EQ(tls.start("tls.test"), 0) << tls.error_text();
    EXPECT_TRUE(tls.secure());
    EXPECT_FALSE(tls.session_reused());
    EXPECT_EQ(read_bytes(download.size()), download);
    // 2,097,152 / 4096 is exactly 512 writes, so no short last chunk goes past the end of
    // `upload`.
    for (std::size_t at = 0; at < upload.size(); at += 4096)
        ASSERT_EQ(tls.write(upload.data() + at, 4096), 4096) << tls.error_text();
    // The peer's read_until_close_notify returns true only if this disconnect sent close_notify
    // before closing the socket.
    EXPECT_EQ(tls.disconnect(), 0);
    EXPECT_FALSE(socket.connected());
    EXPECT_FALSE(tls.secure());
    peer.join();
    EXPECT_EQ(peer.server_name(), "tls.test");
    EXPECT_TRUE(close_notify);
    EXPECT_EQ(uploaded.size(), upload.size());
    // EXPECT_TRUE is used in place of EXPECT_EQ so that a failure does not print two strings of 2
    // MiB; the size check above reports the lengths.
    EXPECT_TRUE(uploaded == upload);
}

TEST_F(TlsSocketTest, AnAddressIsCheckedAsAnAddressAndSendsNoServerName) {
    TlsPeer peer(listener, serving(certificates->address), [](SSL* ssl, int) { test::ssl_write_all(ssl, "ok"); });
    connect();
    // An address given as the host is checked against the certificate's IP entry, and the peer
    // sees no server name.
    ASSERT_EQ(tls.start("127.0.0.1"), 0) << tls.error_text();
    EXPECT_EQ(read_bytes(2), "ok");
    tls.disconnect();
    peer.join();
    EXPECT_TRUE(peer.handshake_done());
    EXPECT_FALSE(peer.got_server_name());
}

TEST_F(TlsSocketTest, ACertificateThatDoesNotVerifyEndsTheConnectionBeforeAnyData) {
    struct Case {
        const IssuedCertificate* certificate;
        std::string host;
        std::string reason;
    };
    // Each case pairs a certificate with the host the client asks for, and gives the reason the
    // verifier is expected to report.
    const std::vector<Case> cases = {
        {&certificates->untrusted, "tls.test", "unable to get local issuer certificate"},
        {&certificates->name, "other.test", "hostname mismatch"},
        {&certificates->name, "127.0.0.1", "IP address mismatch"},
        {&certificates->address, "127.0.0.2", "IP address mismatch"},
        {&certificates->address, "tls.test", "hostname mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ": " + c.reason);
        // Each case has its own listener and peer, and the fixture's socket connects to it again
        // after the previous case closed it.
        PlainListener own;
        bool got_data = false;
        TlsPeer peer(own, serving(*c.certificate), [&](SSL* ssl, int) {
            char byte;
            // got_data stays false unless application data came after a handshake, which the
            // client must never send here.
            got_data = SSL_read(ssl, &byte, 1) > 0;
        });
        ASSERT_TRUE(socket.set_remote_host("127.0.0.1"));
        ASSERT_TRUE(socket.set_remote_port(own.port()));
        ASSERT_EQ(socket.connect(), 0);
        EXPECT_EQ(tls.start(c.host), -1);
        EXPECT_TRUE(tls.certificate_failed());
        EXPECT_EQ(tls.certificate_error(), c.reason);
        EXPECT_EQ(tls.error_text(), "certificate verify failed: " + c.reason);
        EXPECT_FALSE(socket.connected());
        EXPECT_FALSE(tls.secure());
        EXPECT_EQ(tls.write("secret"), -1);  // nothing can follow on the closed connection
        peer.join();
        EXPECT_FALSE(got_data);
    }
}

TEST_F(TlsSocketTest, AServerBelowTls12IsRefused) {
    TlsPeerOptions options = serving(certificates->name);
    // With TLS1_1_VERSION as the highest version, make_server_context also lowers the security
    // level to 0. The client's refusal is therefore a version failure, not a certificate failure.
    options.max_version = TLS1_1_VERSION;
    TlsPeer peer(listener, options, nullptr);
    connect();
    EXPECT_EQ(tls.start("tls.test"), -1);
    EXPECT_FALSE(tls.certificate_failed());
    EXPECT_FALSE(tls.error_text().empty());
    EXPECT_FALSE(socket.connected());
    peer.join();
    EXPECT_FALSE(peer.handshake_done());
}

// The control connection of FTP: the line of the reply that starts TLS is read
// in line mode, and whatever came in clear after it must not survive.
TEST_F(TlsSocketTest, BytesReceivedBeforeTheHandshakeAreRefused) {
    TlsPeerOptions options = serving(certificates->name);
    // Both lines go out in clear before any TLS. The first is read as the reply; the second is
    // still buffered when start() is called.
    options.before_handshake = "234 Go ahead\r\n226 Injected\r\n";
    TlsPeer peer(listener, options, nullptr);
    // In line mode, socket.read returns a single line, so "226 Injected\r\n" stays in the socket's
    // buffer.
    socket.set_binary(false);
    connect();
    std::string line;
    ASSERT_GT(socket.read(line, 1024), 0);
    EXPECT_EQ(line, "234 Go ahead\r\n");
    // The buffered clear text makes start() fail before any handshake; the peer's SSL_accept then
    // fails, so handshake_done stays false.
    EXPECT_EQ(tls.start("tls.test"), -1);
    EXPECT_EQ(tls.error_text(), "data arrived before the TLS handshake");
    EXPECT_FALSE(socket.connected());
    peer.join();
    EXPECT_FALSE(peer.handshake_done());
}

TEST_F(TlsSocketTest, LineModeIsKeptOnTheDecryptedBytes) {
    TlsPeer peer(listener, serving(certificates->name), [](SSL* ssl, int) {
        // The writes split "\r" from "\n" and put a line across two records, so the layer has to
        // rebuild lines from decrypted bytes.
        for (const char* piece : {"220 a\r", "\n230-b\r\n230 c\r\nxxxxxxxxxx", "yyyyyyyyyy\r\nlast"})
            test::ssl_write_all(ssl, piece);
        // SSL_shutdown sends close_notify, so the read loop below ends with 0 after "last".
        SSL_shutdown(ssl);
    });
    socket.set_binary(false);
    // With a buffer of 16 bytes, a line longer than that is cut. "xxxxxxxxxx" + "yyyyyyyyyy\r\n"
    // comes back as 10 x plus 6 y, then "yyyy\r\n", and "last" comes with no line end.
    socket.set_buffer_size(16);
    connect();
    ASSERT_EQ(tls.start("tls.test"), 0) << tls.error_text();
    std::vector<std::string> lines;
    std::string line;
    while (tls.read(line, 1024) > 0) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"220 a\r\n", "230-b\r\n", "230 c\r\n", "xxxxxxxxxxyyyyyy",
                                               "yyyy\r\n", "last"}));
    EXPECT_TRUE(tls.end_of_data());
    tls.disconnect();
    EXPECT_FALSE(socket.binary());  // the socket is in line mode again for its next connection
}

// Session tickets and the peer's close are bytes on the wire but no data.
TEST_F(TlsSocketTest, DataWaitingAndEndOfDataCountDecryptedBytes) {
    // The flag is atomic because the peer's thread polls it while the test's thread sets it.
    std::atomic<bool> send_now{false};
    TlsPeer peer(listener, serving(certificates->name), [&](SSL* ssl, int) {
        while (!send_now) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        test::ssl_write_all(ssl, "abc");
        SSL_shutdown(ssl);
    });
    connect();
    ASSERT_EQ(tls.start("tls.test"), 0) << tls.error_text();
    // TLS 1.3 sends its session tickets right after the handshake.
    ASSERT_TRUE(loop.wait_until([&] { return socket.data_waiting() > 0; }, 5000));
    EXPECT_EQ(tls.data_waiting(), 0);
    EXPECT_FALSE(tls.end_of_data());
    EXPECT_TRUE(tls.session());
    send_now = true;
    // 3 is the length of "abc".
    ASSERT_TRUE(loop.wait_until([&] { return tls.data_waiting() == 3; }, 5000));
    EXPECT_EQ(read_bytes(3), "abc");
    // The peer's SSL_shutdown sent close_notify, so the end counts as clean.
    ASSERT_TRUE(loop.wait_until([&] { return tls.end_of_data(); }, 5000));
    EXPECT_TRUE(tls.closed_cleanly());
    EXPECT_EQ(tls.data_waiting(), 0);
    std::string rest;
    EXPECT_EQ(tls.read(rest, 10), 0);
    tls.disconnect();
}

TEST_F(TlsSocketTest, APeerThatClosesWithoutCloseNotifyEndsTheData) {
    TlsPeer peer(listener, serving(certificates->name), [](SSL* ssl, int fd) {
        test::ssl_write_all(ssl, "the whole page");
        ::shutdown(fd, SHUT_RDWR);  // no close_notify
    });
    connect();
    ASSERT_EQ(tls.start("tls.test"), 0) << tls.error_text();
    EXPECT_EQ(read_bytes(1000), "the whole page");
    // The data still ends, but closed_cleanly tells the caller that close_notify never came.
    EXPECT_TRUE(tls.end_of_data());
    EXPECT_FALSE(tls.closed_cleanly());
    tls.disconnect();
}

TEST_F(TlsSocketTest, ALaterConnectionResumesTheSession) {
    // The peers share one server context, so its server-side session cache persists from one
    // connection to the next; each peer leaves freeing it to this test.
    SSL_CTX* server = test::make_server_context(serving(certificates->name));
    TlsPeerOptions options = serving(certificates->name);
    options.context = server;
    // The handshake counters are static and other tests add to them, so only the difference from
    // these values is checked.
    const auto full = TlsSocket::full_handshakes(), resumed = TlsSocket::resumed_handshakes();
    TlsSessionRef session;
    {
        // The block ends, and the peer is joined, before the later peers accept from the same
        // listener.
        TlsPeer peer(listener, options, [](SSL* ssl, int) { test::ssl_write_all(ssl, "1"); });
        connect();
        ASSERT_EQ(tls.start("tls.test"), 0) << tls.error_text();
        EXPECT_EQ(read_bytes(1), "1");
        session = tls.session();
        tls.disconnect();
    }
    ASSERT_TRUE(session);
    for (int i = 0; i < 3; ++i) {
        Socket data(loop);
        TlsSocket data_tls(data);
        TlsPeer peer(listener, options, [](SSL* ssl, int) { test::ssl_write_all(ssl, "2"); });
        ASSERT_EQ(data.connect("127.0.0.1", listener.port()), 0);
        // Each of the three connections offers the session kept from the first one, and both sides
        // report it as resumed.
        ASSERT_EQ(data_tls.start("tls.test", 0, session), 0) << data_tls.error_text();
        EXPECT_TRUE(data_tls.session_reused());
        std::string got;
        EXPECT_EQ(data_tls.read(got, 10), 1);
        data_tls.disconnect();
        peer.join();
        EXPECT_TRUE(peer.resumed());
    }
    // One full handshake happened, on the first connection, and three resumed ones.
    EXPECT_EQ(TlsSocket::full_handshakes(), full + 1);
    EXPECT_EQ(TlsSocket::resumed_handshakes(), resumed + 3);
    // The context is freed only after every peer using it has been destroyed.
    SSL_CTX_free(server);
}

TEST_F(TlsSocketTest, TheHandshakeWaitsThroughTheLoopWithinItsLimit) {
    int ticks = 0;
    // A timer every 20 ms, against a server that waits 300 ms, could tick about 15 times. At least
    // 5 ticks shows that the handshake waited through the loop rather than blocking it.
    const EventLoop::Id timer = loop.start_timer(20, [&] { ++ticks; });
    {
        TlsPeerOptions options = serving(certificates->name);
        options.delay_ms = 300;
        TlsPeer peer(listener, options, nullptr);
        connect();
        ASSERT_EQ(tls.start("tls.test"), 0) << tls.error_text();
        EXPECT_GE(ticks, 5);  // the timer kept ticking while the server was slow
        tls.disconnect();
    }
    {
        // A server that never answers the hello: the limit ends the handshake.
        TlsPeerOptions options;
        // With no handshake, the peer only reads until EOF, for up to 3000 ms, so the client's
        // hello is never answered.
        options.handshake = false;
        TlsPeer peer(listener, options, [](SSL*, int fd) { test::recv_until_eof(fd, 3000); });
        connect();
        const auto started = std::chrono::steady_clock::now();
        // The second argument is the limit in ms: 200 ms ends the handshake with ETIMEDOUT well
        // before the peer's 3 s read ends.
        EXPECT_EQ(tls.start("tls.test", 200), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(tls.last_error(), ETIMEDOUT);
        EXPECT_EQ(tls.error_text(), "the TLS handshake timed out");
        EXPECT_FALSE(socket.connected());
    }
    loop.stop_timer(timer);
}

// Cancel or a change of page closes the connection from a handler while the
// layer waits: the waiting call fails and nothing of the old session is used.
TEST_F(TlsSocketTest, ClosingFromAHandlerEndsAWaitingHandshakeOrRead) {
    {
        TlsPeerOptions options;
        options.handshake = false;
        TlsPeer peer(listener, options, [](SSL*, int fd) { test::recv_until_eof(fd, 3000); });
        connect();
        // The timer closes the connection 50 ms in, while start() is still waiting for the hello's
        // answer.
        const EventLoop::Id timer = loop.start_timer(50, [&] {
            if (socket.connected()) tls.disconnect();
        });
        EXPECT_EQ(tls.start("tls.test"), -1);
        EXPECT_EQ(tls.last_error(), ECONNABORTED);
        EXPECT_FALSE(tls.secure());
        loop.stop_timer(timer);
    }
    {
        // The peer only reads until close_notify and never writes, so the client's read waits
        // until the timer disconnects.
        TlsPeer peer(listener, serving(certificates->name), [](SSL* ssl, int) {
            std::string ignored;
            test::read_until_close_notify(ssl, ignored);
        });
        connect();
        ASSERT_EQ(tls.start("tls.test"), 0) << tls.error_text();
        const EventLoop::Id timer = loop.start_timer(50, [&] {
            if (socket.connected()) tls.disconnect();
        });
        std::string got;
        EXPECT_EQ(tls.read(got, 100), -1);
        EXPECT_EQ(tls.last_error(), ECONNABORTED);
        // After a close from a handler, the read fails with ECONNABORTED and the data counts as
        // ended.
        EXPECT_TRUE(tls.end_of_data());
        loop.stop_timer(timer);
    }
}

}  // namespace
}  // namespace vask
