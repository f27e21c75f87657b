// The TLS layer on the desktop program's Qt event loop: the handshake and a
// transfer both ways wait through Qt's loop (a timer keeps ticking while the
// server is slow), and every byte arrives.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "desktop/qt/qt_event_loop.h"
#include "net/socket.h"
#include "net/tls_socket.h"
#include "tests/net/tls_peer.h"

namespace vask::test {
namespace {

TEST(TlsOnQtLoop, HandshakeAndTransferWaitThroughTheLoop) {
    TlsTestCertificates* certificates = tls_test_certificates();
    if (!certificates) GTEST_SKIP() << "needs openssl";
    TrustedAuthority trust(certificates->trusted->certificate());
    std::string download(3 << 20, '\0'), upload(1 << 20, '\0');
    for (std::size_t i = 0; i < download.size(); ++i) download[i] = char(i * 13 + i / 509);
    for (std::size_t i = 0; i < upload.size(); ++i) upload[i] = char(i * 7 + i / 251);
    std::string uploaded;
    bool close_notify = false;
    PlainListener listener;
    TlsPeerOptions options = serving(certificates->name);
    options.delay_ms = 300;
    TlsPeer peer(listener, options, [&](SSL* ssl, int) {
        ssl_write_all(ssl, download);
        close_notify = read_until_close_notify(ssl, uploaded);
    });

    QtEventLoop loop;
    int ticks = 0;
    const EventLoop::Id timer = loop.start_timer(20, [&] { ++ticks; });
    Socket socket(loop);
    TlsSocket tls(socket);
    ASSERT_EQ(socket.connect("127.0.0.1", listener.port()), 0);
    ASSERT_EQ(tls.start("tls.test"), 0) << tls.error_text();
    EXPECT_GE(ticks, 5);
    std::string received, piece;
    while (received.size() < download.size() && tls.read(piece, 1024) > 0) received += piece;
    EXPECT_TRUE(received == download);
    for (std::size_t at = 0; at < upload.size(); at += 4096) ASSERT_EQ(tls.write(upload.data() + at, 4096), 4096);
    EXPECT_EQ(tls.disconnect(), 0);
    loop.stop_timer(timer);
    peer.join();
    EXPECT_TRUE(close_notify);
    EXPECT_TRUE(uploaded == upload);
}

}  // namespace
}  // namespace vask::test
