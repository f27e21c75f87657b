// The fetch of an "https://" address over the TLS layer: the exact request,
// only the body handed on, Content-Length deciding whether the body came
// whole, and a redirect reported without its body; and the choice of the
// next hop after an answer.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/poll_loop.h"
#include "net/http_fetch.h"
#include "net/socket.h"
#include "tests/net/tls_peer.h"

namespace vask {
namespace {

using test::TlsPeer;

// Records each report as it was received, so piece sizes can be checked as well as the joined
// body.
class Pieces : public HttpReports {
public:
    void http_received(const std::string& text) override { pieces.push_back(text); }
    std::string all() const {
        std::string whole;
        for (const std::string& piece : pieces) whole += piece;
        return whole;
    }
    std::vector<std::string> pieces;
};

// Reads the request (up to its empty line), answers, then closes as told.
enum class Close { notify, bare, hold };
// The script collects the request until the blank line that ends its head, and gives up without
// answering if a read fails first. request is captured by reference, so it must outlive the peer;
// reply and close are copied. notify ends with close_notify, bare shuts the TCP connection without
// it, and hold waits for the client's close_notify, so the client has to stop reading on its own.
TlsPeer::Script answer(std::string& request, std::string reply, Close close) {
    return [&request, reply, close](SSL* ssl, int fd) {
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got <= 0) return;
            request.append(buffer, std::size_t(got));
        }
        test::ssl_write_all(ssl, reply);
        if (close == Close::notify) SSL_shutdown(ssl);
        if (close == Close::bare) ::shutdown(fd, SHUT_RDWR);
        if (close == Close::hold) {
            std::string ignored;
            test::read_until_close_notify(ssl, ignored);
        }
    };
}

class HttpsFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        certificates = test::tls_test_certificates();
        // Without test certificates the whole fixture is skipped; trust is kept as a member so it
        // lasts for the whole test.
        if (!certificates) GTEST_SKIP() << "needs openssl";
        trust = std::make_unique<test::TrustedAuthority>(certificates->trusted->certificate());
    }
    // Connects, secures and sends the request for https://tls.test:PORT/p.htm.
    void fetch_from(TlsPeer&) {
        configure_http_socket(socket);
        ASSERT_EQ(socket.connect("127.0.0.1", listener.port()), 0);
        ASSERT_EQ(fetch.tls().start("tls.test"), 0) << fetch.tls().error_text();
        HttpsTarget target;
        ASSERT_EQ(parse_https_address("https://tls.test:" + std::to_string(listener.port()) + "/p.htm", target),
                  HttpsAddressProblem::none);
        ASSERT_TRUE(fetch.send_request(target));
    }

    test::TlsTestCertificates* certificates = nullptr;
    std::unique_ptr<test::TrustedAuthority> trust;
    PollLoop loop;
    test::PlainListener listener;
    Socket socket{loop};
    Pieces sink;
    HttpFetch fetch{socket, sink};
    std::string request;
};

TEST_F(HttpsFetchTest, NamesTheSiteAndHandsOnOnlyTheBody) {
    std::string body;
    for (int i = 0; i < 1000; ++i) body += char('a' + i % 26);
    TlsPeer peer(listener, test::serving(certificates->name),
                 answer(request, "HTTP/1.1 200 OK\r\nServer: t\r\n\r\n" + body, Close::notify));
    fetch_from(peer);
    // The request must be HTTP/1.0 with a Host header that includes the port. The status line and
    // Server header are stripped, and bytes counts only the 1000 body bytes.
    const HttpReadResult read = fetch.read_response(1 << 20);
    fetch.disconnect();
    peer.join();
    EXPECT_EQ(request, "GET /p.htm HTTP/1.0\r\nHost: tls.test:" + std::to_string(listener.port()) + "\r\n\r\n");
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.end, HttpReadEnd::end_of_data);
    EXPECT_FALSE(read.cut);
    EXPECT_FALSE(read.redirect());
    EXPECT_EQ(sink.all(), body);
    EXPECT_EQ(read.bytes, body.size());
    for (const std::string& piece : sink.pieces) EXPECT_LE(piece.size(), 256u);
}

TEST_F(HttpsFetchTest, ContentLengthDecidesWhetherTheBodyCameWhole) {
    struct Case {
        std::string reply;
        Close close;
        std::string body;
        bool cut;
    };
    const std::vector<Case> cases = {
        // All that was due came: reading stops there, the server's close not awaited.
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", Close::hold, "hello", false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello, and more", Close::notify, "hello", false},
        // Closed short of it, with or without close_notify.
        {"HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nhello", Close::bare, "hello", true},
        {"HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nhello", Close::notify, "hello", true},
        // Without a length, the close ends the page, clean or not.
        {"HTTP/1.0 200 OK\r\n\r\nhello", Close::bare, "hello", false},
        // No head at all: a bare document.
        {"<!STATUS=ONLINE>", Close::bare, "<!STATUS=ONLINE>", false},
        // The head never ends.
        {"HTTP/1.0 200 OK\r\nX: y", Close::bare, "", true},
    };
    // The fixture is shared, so request and sink are cleared and a fresh peer is started on the
    // same listener for each case. For "hello, and more" with a length of 5, the bytes past the
    // length are dropped. With hold, reading must end on the length, since the server closes only
    // after the client's close_notify.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        request.clear();
        sink.pieces.clear();
        TlsPeer peer(listener, test::serving(certificates->name), answer(request, c.reply, c.close));
        fetch_from(peer);
        const HttpReadResult read = fetch.read_response(1 << 20);
        fetch.disconnect();
        peer.join();
        EXPECT_EQ(sink.all(), c.body);
        EXPECT_EQ(read.cut, c.cut);
    }
}

TEST_F(HttpsFetchTest, ARedirectIsReportedWithoutItsBody) {
    TlsPeer peer(listener, test::serving(certificates->name),
                 answer(request, "HTTP/1.1 301 Moved\r\nLocation: /new.htm\r\n\r\n<a>moved</a>", Close::notify));
    fetch_from(peer);
    // The 301 status and its Location are returned, while the body after the head reaches no sink.
    const HttpReadResult read = fetch.read_response(1 << 20);
    fetch.disconnect();
    peer.join();
    EXPECT_EQ(read.status, 301);
    EXPECT_EQ(read.location, "/new.htm");
    EXPECT_TRUE(sink.pieces.empty());
}

TEST(HttpNextHop, FollowsHttpsOnlyAndFiveTimesAtMost) {
    HttpReadResult page;
    page.status = 200;
    int followed = 0;
    // A 200 answer is a page, and followed stays 0, as the first follow below shows by reaching 1.
    EXPECT_EQ(HttpFetch::next_hop("https://h/a/p.htm", page, followed).kind, HttpNextHop::Kind::page);

    HttpReadResult moved;
    moved.status = 302;
    moved.location = "q.htm";
    for (int i = 1; i <= 5; ++i) {
        const HttpNextHop hop = HttpFetch::next_hop("https://h/a/p.htm", moved, followed);
        ASSERT_EQ(hop.kind, HttpNextHop::Kind::follow);
        EXPECT_EQ(hop.address, "https://h/a/q.htm");
        EXPECT_EQ(followed, i);
    }
    // With followed at 5, a sixth redirect stops with the message instead of being followed.
    HttpNextHop sixth = HttpFetch::next_hop("https://h/a/p.htm", moved, followed);
    EXPECT_EQ(sixth.kind, HttpNextHop::Kind::stop);
    EXPECT_EQ(sixth.text, "Too many redirects...");

    // followed is reset so that the scheme check, not the count, decides. Any location whose
    // scheme is not https stops with a message naming it.
    followed = 0;
    for (const char* location : {"http://h/p.htm", "ftp://h/p.htm", "javascript:alert(1)"}) {
        moved.location = location;
        const HttpNextHop hop = HttpFetch::next_hop("https://h/a/p.htm", moved, followed);
        EXPECT_EQ(hop.kind, HttpNextHop::Kind::stop);
        EXPECT_EQ(hop.text, std::string("Redirected to an insecure address: ") + location);
    }
    // The scheme is matched without regard to case, and the address is followed as written,
    // upper-case scheme included.
    moved.location = "HTTPS://other/p.htm";
    EXPECT_EQ(HttpFetch::next_hop("https://h/", moved, followed).address, "HTTPS://other/p.htm");
}

}  // namespace
}  // namespace vask
