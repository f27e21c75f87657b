#pragma once
// The HTTP fetch both pages use: the friend lookup reads a friend's status
// page with it, the page check the user's own page. It knows its socket and
// a small report sink, never the window; each front end strings its steps
// together with its own status lines.
//
// The request is the one-line Simple-Request of HTTP/1.0 (RFC 1945):
// "GET " + path + CR LF, with no version and no header lines, so that a
// server answers with the bare document and closes. The reply is not parsed:
// its bytes are handed on as text (Windows-1252 decoded, NULs kept) in
// arrival order, read in pieces of at most 256 bytes until end of data.
//
// Reading always ends: at end of data; when a read fails (the connection was
// reset, or closed here by a tab change or Cancel); at the size bound, so a
// server that floods cannot fill memory; and, when the socket has a time
// limit, after that long without a byte (a server that never closes).
#include <cstddef>
#include <string>
#include <string_view>

#include "net/socket.h"

namespace vask {

// "GET " + path + CR LF: all that is sent.
std::string http_request(std::string_view path);

// The set-up of a fetch's socket, made afresh before each fetch: Internet
// address family, binary, blocking, buffer size 1024, TCP, stream socket,
// remote port 80.
void configure_http_socket(Socket& socket);

// Where the received text goes.
class HttpReports {
public:
    virtual ~HttpReports() = default;
    // One read's bytes as text, never empty.
    virtual void http_received(const std::string& text) = 0;
};

// How reading ended.
enum class HttpReadEnd {
    end_of_data,  // the connection closed and everything was read
    failed,       // a read failed (reset, or closed here) before end of data
    too_large,    // the size bound was reached; the rest was not read
    silent,       // nothing arrived for the socket's time limit
};

struct HttpReadResult {
    HttpReadEnd end = HttpReadEnd::end_of_data;
    std::size_t bytes = 0;  // received and reported
};

class HttpFetch {
public:
    static constexpr int kPort = 80;
    static constexpr int kBufferSize = 1024;
    static constexpr int kReadSize = 256;

    HttpFetch(Socket& socket, HttpReports& reports) : socket_(socket), reports_(reports) {}
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    // Writes the request for path with one write; false when it failed.
    bool send_request(std::string_view path);
    // Reads until end of data, a failed read, or max_bytes received.
    HttpReadResult read_document(std::size_t max_bytes);

private:
    Socket& socket_;
    HttpReports& reports_;
};

}  // namespace vask
