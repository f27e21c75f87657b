// The HTTP fetch both pages share: the request it sends and how it reads the
// reply, against a plain descriptor on the other end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/ansi_text.h"
#include "desktop/poll_loop.h"
#include "net/http_fetch.h"
#include "net/socket.h"
#include "tests/net/loopback_peer.h"

namespace vask {
namespace {

using namespace std::string_literals;
using test::Fd;

// The request carries no version and no headers: "GET " (4 bytes) plus the 14-byte path plus CRLF
// (2 bytes) makes the 20 bytes checked. An empty path still gives "GET " and the line end.
TEST(HttpRequest, IsGetThePathAndALineEndOnly) {
    EXPECT_EQ(http_request("/~joe/vask.htm"), "GET /~joe/vask.htm\r\n");
    EXPECT_EQ(http_request("/~joe/vask.htm").size(), 20u);
    EXPECT_EQ(http_request(""), "GET \r\n");
    EXPECT_EQ(http_request("/"), "GET /\r\n");
}

// Binary and blocking are first set to the opposite values, so the checks show that
// configure_http_socket sets them rather than leaving defaults in place.
TEST(ConfigureHttpSocket, SetsWhatBothFetchesUse) {
    PollLoop loop;
    Socket socket(loop);
    socket.set_binary(false);
    socket.set_blocking(false);
    configure_http_socket(socket);
    EXPECT_TRUE(socket.binary());
    EXPECT_TRUE(socket.blocking());
    EXPECT_EQ(socket.buffer_size(), 1024);
    EXPECT_EQ(socket.protocol(), Socket::kProtocolTcp);
    EXPECT_EQ(socket.remote_port(), 80);
}

// Each read as the sink got it.
class Pieces : public HttpReports {
public:
    // Keeps one entry per report, so tests can check how the reading was split as well as the
    // joined text.
    void http_received(const std::string& text) override { pieces.push_back(text); }
    std::string all() const {
        std::string whole;
        for (const std::string& piece : pieces) whole += piece;
        return whole;
    }
    std::vector<std::string> pieces;
};

class HttpFetchTest : public ::testing::Test {
protected:
    // Connects the client socket to a loopback listener and accepts it, so peer is the raw server
    // end that each test writes to or closes.
    void SetUp() override {
        configure_http_socket(socket);
        ASSERT_TRUE(socket.set_remote_host(test::kLoopback));
        ASSERT_TRUE(socket.set_remote_port(listener.port()));
        ASSERT_EQ(socket.connect(), 0) << socket.last_error();
        peer = listener.accept();
        ASSERT_TRUE(peer);
    }

    // Declaration order matters: socket is built on loop, and fetch on socket and sink, so each
    // must come after what it uses.
    PollLoop loop;
    test::PlainListener listener;
    Socket socket{loop};
    Pieces sink;
    HttpFetch fetch{socket, sink};
    Fd peer;
};

TEST_F(HttpFetchTest, SendsTheRequestAndNothingElse) {
    ASSERT_TRUE(fetch.send_request("/~joe/vask.htm"));
    // Closing the client lets recv_until_eof return, which shows nothing followed the request
    // line.
    socket.disconnect();
    EXPECT_EQ(test::recv_until_eof(peer.get()), "GET /~joe/vask.htm\r\n");
}

TEST_F(HttpFetchTest, ReadsInPiecesOfAtMost256BytesUntilTheServerCloses) {
    std::string page;
    for (int i = 0; i < 1000; ++i) page += char('a' + i % 26);
    ASSERT_TRUE(test::send_all(peer.get(), page));
    // Closing the server end is what lets the read finish with end_of_data; 1000 bytes in pieces
    // of at most 256 take at least 4 reports.
    peer.reset();
    HttpReadResult result = fetch.read_document(1 << 20);
    EXPECT_EQ(result.end, HttpReadEnd::end_of_data);
    EXPECT_EQ(result.bytes, 1000u);
    EXPECT_EQ(sink.all(), page);
    EXPECT_GE(sink.pieces.size(), 4u);
    for (const std::string& piece : sink.pieces) {
        EXPECT_FALSE(piece.empty());
        EXPECT_LE(piece.size(), 256u);
    }
}

TEST_F(HttpFetchTest, BytesAreWindows1252AndNulsStay) {
    // The s suffix keeps the two NULs inside the string. The expected text shows 0xE9, 0x80 and
    // 0x93 turned into their UTF-8 forms, while the NULs pass through unchanged.
    const std::string bytes = "<!USER=Jos\xe9>\0\0\x80\x93"s + "end";
    ASSERT_TRUE(test::send_all(peer.get(), bytes));
    peer.reset();
    fetch.read_document(1 << 20);
    EXPECT_EQ(sink.all(), "<!USER=Jos\xc3\xa9>\0\0\xe2\x82\xac\xe2\x80\x9c"s + "end");
    EXPECT_EQ(sink.all(), from_ansi(bytes));
}

TEST_F(HttpFetchTest, StopsAtTheBoundWithoutReadingFurther) {
    ASSERT_TRUE(test::send_all(peer.get(), std::string(5000, 'x')));
    // 5000 bytes are waiting, but only the 1000 the bound allows are read and reported.
    HttpReadResult result = fetch.read_document(1000);
    EXPECT_EQ(result.end, HttpReadEnd::too_large);
    EXPECT_EQ(result.bytes, 1000u);
    EXPECT_EQ(sink.all().size(), 1000u);
    EXPECT_TRUE(socket.connected());  // what to do with the rest is the caller's
}

TEST_F(HttpFetchTest, AResetEndsTheReadingWithWhatArrived) {
    ASSERT_TRUE(test::send_all(peer.get(), "<!STATUS=ONLINE>"));
    // Waiting until the bytes sit at the socket keeps the reset from discarding them before they
    // are read; after the reset, either end is accepted.
    ASSERT_TRUE(loop.wait_until([&] { return socket.data_waiting() > 0; }, 5000));
    test::close_with_reset(peer);
    HttpReadResult result = fetch.read_document(1 << 20);
    EXPECT_EQ(sink.all(), "<!STATUS=ONLINE>");
    EXPECT_TRUE(result.end == HttpReadEnd::failed || result.end == HttpReadEnd::end_of_data);
}

TEST_F(HttpFetchTest, AFailedReadEndsTheLoop) {
    // Closed here while reading, as a change of page does.
    auto timer = std::make_shared<EventLoop::Id>();
    *timer = loop.start_timer(100, [&] {
        loop.stop_timer(*timer);
        socket.disconnect();
    });
    ASSERT_TRUE(test::send_all(peer.get(), "part"));
    HttpReadResult result = fetch.read_document(1 << 20);
    EXPECT_EQ(result.end, HttpReadEnd::failed);
    EXPECT_EQ(sink.all(), "part");
}

TEST_F(HttpFetchTest, WithATimeLimitASilentServerEndsTheReading) {
    // The server sends four bytes and stays open; after 200 ms without data the read ends as
    // silent and keeps what arrived.
    socket.set_time_limit(200);
    ASSERT_TRUE(test::send_all(peer.get(), "page"));
    HttpReadResult result = fetch.read_document(1 << 20);
    EXPECT_EQ(result.end, HttpReadEnd::silent);
    EXPECT_EQ(sink.all(), "page");
}

}  // namespace
}  // namespace vask
