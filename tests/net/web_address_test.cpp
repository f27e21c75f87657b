// "https://" addresses: telling them apart, splitting them, and resolving a
// redirect's Location; and the head of an answer read apart from its body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http_response.h"
#include "net/web_address.h"

namespace vask {
namespace {

TEST(HttpsAddress, OnlyHttpsInAnyLetterCaseIsSecure) {
    for (const char* yes : {"https://h/p", "HTTPS://h/p", "HttPs://"}) EXPECT_TRUE(is_https_address(yes)) << yes;
    for (const char* no : {"http://h/p", "https:/h/p", "https//h", " https://h/p", "ftp://h/p", "", "https:"})
        EXPECT_FALSE(is_https_address(no)) << no;
}

TEST(HttpsAddress, SplitsHostPortAndPath) {
    struct Case {
        std::string address, host;
        int port;
        std::string path, host_header;
    };
    // The port defaults to 443, and host_header adds ":port" only when the port is not 443. The
    // fragment and any "user@" part are dropped, while the query is kept. A missing path becomes
    // "/". Brackets stay around an IPv6 host. Spaces, bytes above 0x7f and control bytes are
    // written as %XX in upper-case hex.
    const std::vector<Case> cases = {
        {"https://friend.test/~joe/vask.htm", "friend.test", 443, "/~joe/vask.htm", "friend.test"},
        {"https://friend.test:8443/p.htm", "friend.test", 8443, "/p.htm", "friend.test:8443"},
        {"https://friend.test:443/p.htm", "friend.test", 443, "/p.htm", "friend.test"},
        {"https://10.0.0.5/p.htm", "10.0.0.5", 443, "/p.htm", "10.0.0.5"},
        {"https://friend.test", "friend.test", 443, "/", "friend.test"},
        {"https://friend.test:/x", "friend.test", 443, "/x", "friend.test"},
        {"https://friend.test?q=1", "friend.test", 443, "/?q=1", "friend.test"},
        {"https://friend.test/a.htm?q=1#top", "friend.test", 443, "/a.htm?q=1", "friend.test"},
        {"https://user@friend.test/a", "friend.test", 443, "/a", "friend.test"},
        {"https://[::1]:8443/a", "[::1]", 8443, "/a", "[::1]:8443"},
        {"https://h/a b/\xc3\xa9\x01.htm", "h", 443, "/a%20b/%C3%A9%01.htm", "h"},
    };
    for (const Case& c : cases) {
        HttpsTarget target;
        ASSERT_EQ(parse_https_address(c.address, target), HttpsAddressProblem::none) << c.address;
        EXPECT_EQ(target.host, c.host) << c.address;
        EXPECT_EQ(target.port, c.port) << c.address;
        EXPECT_EQ(target.path, c.path) << c.address;
        EXPECT_EQ(target.host_header(), c.host_header) << c.address;
    }
}

TEST(HttpsAddress, RefusesNoHostAndBadPorts) {
    HttpsTarget target;
    // An address that is not "https" at all is also reported as no_host.
    for (const char* address : {"https://", "https:///p", "https://:8443/p", "http://h/p"})
        EXPECT_EQ(parse_https_address(address, target), HttpsAddressProblem::no_host) << address;
    // Ports 0 and 65536 fall outside 1..65535; "8o" and "-1" are not all digits.
    for (const char* address : {"https://h:0/p", "https://h:65536/p", "https://h:8o/p", "https://h:-1/p",
                                "https://h:000443000/p", "https://[::1]x/p"})
        EXPECT_EQ(parse_https_address(address, target), HttpsAddressProblem::bad_port) << address;
}

TEST(Location, IsResolvedAgainstTheCurrentAddress) {
    const std::string current = "https://friend.test:8443/a/b/page.htm?x=1";
    // Absolute addresses are kept as they are, whatever their scheme. "//" takes https. Dot
    // segments are removed, and ".." cannot climb above the root. "?" replaces only the query,
    // while "#" keeps it. Surrounding blanks are trimmed, and an empty or blank Location gives "".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://other.test/p.htm", "https://other.test/p.htm"},
        {"http://other.test/p.htm", "http://other.test/p.htm"},
        {"HTTPS://other.test/p.htm", "HTTPS://other.test/p.htm"},
        {"//other.test/p.htm", "https://other.test/p.htm"},
        {"/p.htm", "https://friend.test:8443/p.htm"},
        {"  /p.htm  ", "https://friend.test:8443/p.htm"},
        {"new.htm", "https://friend.test:8443/a/b/new.htm"},
        {"./new.htm", "https://friend.test:8443/a/b/new.htm"},
        {"../new.htm?y=2", "https://friend.test:8443/a/new.htm?y=2"},
        {"../../../../new.htm", "https://friend.test:8443/new.htm"},
        {"/a/./c/../d.htm", "https://friend.test:8443/a/d.htm"},
        {"?y=2", "https://friend.test:8443/a/b/page.htm?y=2"},
        {"#top", "https://friend.test:8443/a/b/page.htm?x=1#top"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [location, expected] : cases) EXPECT_EQ(resolve_location(current, location), expected) << location;
    // A base with no path acts as "/".
    EXPECT_EQ(resolve_location("https://h", "p.htm"), "https://h/p.htm");
    EXPECT_EQ(resolve_location("https://h", "?q"), "https://h/?q");
}

// Feeds the answer in pieces of `size` bytes; returns the body that followed.
std::string feed_in_pieces(HttpResponseHead& head, const std::string& answer, std::size_t size) {
    std::string body;
    for (std::size_t at = 0; at < answer.size(); at += size) {
        const std::string piece = answer.substr(at, size);
        // Once the head has stopped reading, every later piece is all body.
        if (head.state() != HttpResponseHead::State::reading) {
            body += piece;
            continue;
        }
        // feed returns how many bytes of the piece belong to the head; the rest of the piece is
        // body.
        const std::size_t used = head.feed(piece);
        // When the answer turns out to have no head, body_prefix gives back the bytes already
        // taken, so nothing is lost.
        if (head.state() == HttpResponseHead::State::no_head) body += std::string(head.body_prefix());
        body += piece.substr(used);
    }
    // If the answer ended while the head was still undecided, end() settles it and returns what it
    // held as body.
    if (head.state() == HttpResponseHead::State::reading) {
        head.end();
        body += std::string(head.body_prefix());
    }
    return body;
}

TEST(ResponseHead, IsReadApartFromTheBodyInAnyPieces) {
    // The header name matches in any case, its value is trimmed, and only the first Location
    // counts.
    const std::string answer =
        "HTTP/1.1 302 Found\r\nServer: x\r\nlocation:  /next.htm \r\nLocation: /ignored\r\n"
        "Content-Length: 5\r\n\r\nhello";
    for (std::size_t size : {1u, 2u, 7u, 1000u}) {
        HttpResponseHead head;
        EXPECT_EQ(feed_in_pieces(head, answer, size), "hello") << size;
        EXPECT_EQ(head.state(), HttpResponseHead::State::complete);
        EXPECT_EQ(head.status(), 302);
        EXPECT_EQ(head.location(), "/next.htm");
        EXPECT_EQ(head.content_length(), 5u);
    }
    HttpResponseHead bare_lines;
    // Bare "\n" line ends are accepted, and with no Content-Length the length is empty.
    EXPECT_EQ(feed_in_pieces(bare_lines, "HTTP/1.0 200 OK\nA: b\n\n<html>", 3), "<html>");
    EXPECT_EQ(bare_lines.status(), 200);
    EXPECT_FALSE(bare_lines.content_length());
}

TEST(ResponseHead, AnAnswerWithoutAHeadIsAllBody) {
    // None of these begins with a full status line. At piece size 100, "H" is still undecided at
    // the end, and end() gives it back as body.
    for (const std::string answer : {"<!STATUS=ONLINE>", "HTTPS", "HTxx", "H"}) {
        for (std::size_t size : {1u, 2u, 100u}) {
            HttpResponseHead head;
            EXPECT_EQ(feed_in_pieces(head, answer, size), answer) << answer << " " << size;
            EXPECT_NE(head.state(), HttpResponseHead::State::complete);
            EXPECT_EQ(head.status(), 0);
        }
    }
}

TEST(ResponseHead, OddStatusLinesAndLengths) {
    struct Case {
        std::string head;
        int status;
        bool has_length;
    };
    // The status must be three digits, from 100 to 999, and a missing reason is allowed. A
    // Content-Length that is not a number, that overflows, or that differs between two headers
    // gives no length; the same value repeated is kept. Each head still counts as complete.
    const std::vector<Case> cases = {
        {"HTTP/1.0 200\r\n\r\n", 200, false},
        {"HTTP/1.0 2000 x\r\n\r\n", 0, false},
        {"HTTP/1.0 099 x\r\n\r\n", 0, false},
        {"HTTP/x 200 x\r\n\r\n", 0, false},
        {"HTTP/1.0 301 x\r\nContent-Length: 12a\r\n\r\n", 301, false},
        {"HTTP/1.0 200 x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 200, false},
        {"HTTP/1.0 200 x\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n", 200, true},
        {"HTTP/1.0 200 x\r\nContent-Length: 99999999999999999999\r\n\r\n", 200, false},
    };
    for (const Case& c : cases) {
        HttpResponseHead head;
        EXPECT_EQ(head.feed(c.head), c.head.size()) << c.head;
        EXPECT_EQ(head.state(), HttpResponseHead::State::complete) << c.head;
        EXPECT_EQ(head.status(), c.status) << c.head;
        EXPECT_EQ(head.content_length().has_value(), c.has_length) << c.head;
    }
}

TEST(ResponseHead, AHeadThatNeverEndsStopsAtItsBound) {
    HttpResponseHead head;
    head.feed("HTTP/1.0 200 OK\r\n");
    const std::string filler(1000, 'x');
    // 17 is the length of "HTTP/1.0 200 OK\r\n", already fed. The last feed takes only part of the
    // filler, so the total is exactly kMaxHeadBytes.
    std::size_t taken = 17;
    while (head.state() == HttpResponseHead::State::reading) taken += head.feed(filler);
    EXPECT_EQ(head.state(), HttpResponseHead::State::too_long);
    EXPECT_EQ(taken, HttpResponseHead::kMaxHeadBytes);
    // Once too_long, the head takes no more bytes.
    EXPECT_EQ(head.feed("more"), 0u);
}

}  // namespace
}  // namespace vask
