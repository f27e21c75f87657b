#include "net/http_fetch.h"

#include <algorithm>
#include <cerrno>

#include "desktop/ansi_text.h"

namespace vask {

std::string http_request(std::string_view path) {
    std::string request = "GET ";
    request += path;
    request += "\r\n";
    return request;
}

void configure_http_socket(Socket& socket) {
    socket.set_address_family(Socket::kInternet);
    socket.set_binary(true);
    socket.set_blocking(true);
    socket.set_buffer_size(HttpFetch::kBufferSize);
    socket.set_protocol(Socket::kProtocolTcp);
    socket.set_socket_type(Socket::kStream);
    socket.set_remote_port(HttpFetch::kPort);
}

bool HttpFetch::send_request(std::string_view path) {
    const std::string request = http_request(path);
    return socket_.write(request) == int(request.size());
}

HttpReadResult HttpFetch::read_document(std::size_t max_bytes) {
    HttpReadResult result;
    char piece[kReadSize];
    while (!socket_.end_of_data()) {
        if (result.bytes >= max_bytes) {
            result.end = HttpReadEnd::too_large;
            return result;
        }
        const int want = int(std::min<std::size_t>(kReadSize, max_bytes - result.bytes));
        const int got = socket_.read(piece, want);
        if (got > 0) {
            result.bytes += std::size_t(got);
            reports_.http_received(from_ansi(std::string_view(piece, std::size_t(got))));
        } else if (got < 0) {
            result.end = socket_.last_error() == ETIMEDOUT ? HttpReadEnd::silent : HttpReadEnd::failed;
            return result;
        } else if (!socket_.end_of_data()) {
            // Nothing read and yet not at the end: no read will do better.
            result.end = HttpReadEnd::failed;
            return result;
        }
    }
    return result;
}

}  // namespace vask
