#pragma once
// The HTTP fetch both pages use: the friend lookup reads a friend's status
// page with it, the page check the user's own page. It knows its socket and
// a small report sink, never the window; each front end strings its steps
// together with its own status lines.
//
// An "http://" address (or any but "https://") gets the one-line
// Simple-Request of HTTP/1.0 (RFC 1945): "GET " + path + CR LF, with no
// version and no header lines, so that a server answers with the bare
// document and closes. That reply is not parsed: its bytes are handed on as
// text (Windows-1252 decoded, NULs kept) in arrival order, read in pieces of
// at most 256 bytes until end of data (read_document).
//
// An "https://" address is fetched over TLS (the fetch's TlsSocket, over the
// same socket) with a request that names the site: "GET " + path +
// " HTTP/1.0", CR LF, "Host: " + host[:port], CR LF, CR LF. Its answer's
// status line and headers are read apart (read_response): only the body is
// handed on, in the same pieces; a redirect is reported with its Location
// and its body is not read. The front ends follow redirects to "https://"
// addresses, kMaxRedirects at most (next_hop).
//
// Reading always ends: at end of data; when a read fails (the connection was
// reset, or closed here by a tab change or Cancel); at the size bound, so a
// server that floods cannot fill memory; and, when the socket has a time
// limit, after that long without a byte (a server that never closes).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/socket.h"
#include "net/tls_socket.h"
#include "net/web_address.h"

namespace vask {

// "GET " + path + CR LF: all that is sent for an address in clear.
std::string http_request(std::string_view path);
// The request of an https fetch.
std::string https_request(const HttpsTarget& target);

// The set-up of a fetch's socket, made afresh before each fetch: Internet
// address family, binary, blocking, buffer size 1024, TCP, stream socket,
// remote port 80.
void configure_http_socket(Socket& socket);

// The texts both pages show for an https fetch that stops.
std::string certificate_failure_text(const std::string& host, const std::string& reason);
std::string secure_connection_failure_text(const std::string& host, const std::string& reason);
std::string insecure_redirect_text(const std::string& location);
inline constexpr const char* kTooManyRedirectsText = "Too many redirects...";

// Where the received text goes.
class HttpReports {
public:
    virtual ~HttpReports() = default;
    // One read's bytes as text, never empty.
    virtual void http_received(const std::string& text) = 0;
};

// How reading ended.
enum class HttpReadEnd {
    end_of_data,  // the connection closed and everything was read (or all the Content-Length)
    failed,       // a read failed (reset, or closed here) before end of data
    too_large,    // the size bound was reached; the rest was not read
    silent,       // nothing arrived for the socket's time limit
};

struct HttpReadResult {
    HttpReadEnd end = HttpReadEnd::end_of_data;
    std::size_t bytes = 0;  // received and reported (read_response: of the body)
    // read_response only:
    int status = 0;         // the status line's code; 0 without one
    std::string location;   // the Location of a redirect, whose body was not read
    // The body ended short of its Content-Length, or the head never ended.
    bool cut = false;

    bool redirect() const { return !location.empty(); }
};

// What to do after an https answer.
struct HttpNextHop {
    enum class Kind { page, follow, stop };
    Kind kind = Kind::page;
    std::string address;  // follow: where
    std::string text;     // stop: the status line to show
};

class HttpFetch {
public:
    static constexpr int kPort = 80;
    static constexpr int kBufferSize = 1024;
    static constexpr int kReadSize = 256;
    static constexpr int kMaxRedirects = 5;

    HttpFetch(Socket& socket, HttpReports& reports) : tls_(socket), reports_(reports) {}
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    // The TLS layer over the socket; every read and write goes through it
    // (in clear until it is started).
    TlsSocket& tls() { return tls_; }

    // Writes the request for path with one write; false when it failed.
    bool send_request(std::string_view path);
    bool send_request(const HttpsTarget& target);
    // Reads until end of data, a failed read, or max_bytes received.
    HttpReadResult read_document(std::size_t max_bytes);
    // Reads an answer with a head: the body (up to max_bytes) goes to the
    // sink, unless the status is a redirect with a Location.
    HttpReadResult read_response(std::size_t max_bytes);
    // Closes the connection, with close_notify when TLS runs on it.
    int disconnect() { return tls_.disconnect(); }

    // After an answer from `current`: the page is there, or a redirect is
    // followed (counted in `followed`), or the fetch stops with a text (a
    // redirect to an address in clear, or one too many).
    static HttpNextHop next_hop(const std::string& current, const HttpReadResult& result, int& followed);

private:
    // Reads the body after `first` (bytes that came with the head).
    void read_body(std::string_view first, std::optional<std::uint64_t> length, std::size_t max_bytes,
                   HttpReadResult& result);
    void report(std::string_view bytes, HttpReadResult& result);

    TlsSocket tls_;
    HttpReports& reports_;
};

}  // namespace vask
