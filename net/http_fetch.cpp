/*
 * Builds both request forms and reads answers through the TlsSocket. read_response feeds pieces to
 * an HttpResponseHead until it leaves the reading state, then returns a redirect or hands the
 * leftover bytes to read_body. read_body reports each chunk to the sink, counts bytes, and stops
 * at the smaller of Content-Length and max_bytes. next_hop turns a redirect into follow or stop,
 * counting hops in the caller's variable.
 */
#include "net/http_fetch.h"

#include <algorithm>
#include <cerrno>

#include "desktop/ansi_text.h"
#include "net/http_response.h"

namespace vask {

std::string http_request(std::string_view path) {
    std::string request = "GET ";
    request += path;
    request += "\r\n";
    return request;
}

std::string https_request(const HttpsTarget& target) {
    return "GET " + target.path + " HTTP/1.0\r\nHost: " + target.host_header() + "\r\n\r\n";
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

std::string certificate_failure_text(const std::string& host, const std::string& reason) {
    return "The certificate of " + host + " could not be verified: " + reason;
}

std::string secure_connection_failure_text(const std::string& host, const std::string& reason) {
    return "The secure connection to " + host + " failed: " + reason;
}

std::string insecure_redirect_text(const std::string& location) {
    return "Redirected to an insecure address: " + location;
}

bool HttpFetch::send_request(std::string_view path) {
    const std::string request = http_request(path);
    // A short write counts as failure; nothing is resent.
    return tls_.write(request) == int(request.size());
}

bool HttpFetch::send_request(const HttpsTarget& target) {
    const std::string request = https_request(target);
    return tls_.write(request) == int(request.size());
}

void HttpFetch::report(std::string_view bytes, HttpReadResult& result) {
    if (bytes.empty()) return;
    result.bytes += bytes.size();
    reports_.http_received(from_ansi(bytes));
}

HttpReadResult HttpFetch::read_document(std::size_t max_bytes) {
    HttpReadResult result;
    read_body({}, std::nullopt, max_bytes, result);
    return result;
}

HttpReadResult HttpFetch::read_response(std::size_t max_bytes) {
    HttpReadResult result;
    HttpResponseHead head;
    char piece[kReadSize];
    std::string_view rest;
    while (head.state() == HttpResponseHead::State::reading) {
        const int got = tls_.read(piece, kReadSize);
        if (got < 0) {
            // A timeout is told apart from other failures as silent. Either way the head is
            // incomplete, so cut is set.
            result.end = tls_.last_error() == ETIMEDOUT ? HttpReadEnd::silent : HttpReadEnd::failed;
            result.cut = true;
            return result;
        }
        if (got == 0) {
            head.end();
            rest = {};
            // end() declares no head only when fewer than five bytes came and all of them matched
            // "HTTP/". For example, "HTT" then a close becomes a three-byte document.
            if (head.state() == HttpResponseHead::State::no_head) break;  // a bare document of a few bytes
            // Closed within the head: nothing of a page came.
            result.cut = true;
            return result;
        }
        const std::string_view bytes(piece, std::size_t(got));
        const std::size_t used = head.feed(bytes);
        // After a switch to no_head, feed returns 0, so rest is the whole piece. After a complete
        // head, rest is whatever followed the blank line in that piece.
        rest = bytes.substr(used);
    }
    if (head.state() == HttpResponseHead::State::too_long) {
        result.end = HttpReadEnd::too_large;
        result.cut = true;
        return result;
    }
    result.status = head.status();
    // A redirect status without a Location falls through, and its body is read as the page.
    if (HttpResponseHead::is_redirect(result.status) && !head.location().empty()) {
        result.location = head.location();
        return result;
    }
    if (head.state() == HttpResponseHead::State::no_head) {
        // A bare document: the bytes held back as a possible head are its start.
        const std::string start = std::string(head.body_prefix()) + std::string(rest);
        read_body(start, std::nullopt, max_bytes, result);
        return result;
    }
    read_body(rest, head.content_length(), max_bytes, result);
    return result;
}

void HttpFetch::read_body(std::string_view first, std::optional<std::uint64_t> length, std::size_t max_bytes,
                          HttpReadResult& result) {
    // With Content-Length 500 and max_bytes 300, the bound is 300 and reading ends too_large. With
    // no length, the bound is max_bytes itself.
    const std::size_t bound = length ? std::size_t(std::min<std::uint64_t>(*length, max_bytes)) : max_bytes;
    const auto limited = [&] {
        // Reaching the bound is a clean end only when the declared length fits within max_bytes,
        // since then all of it was read.
        result.end = length && *length <= max_bytes ? HttpReadEnd::end_of_data : HttpReadEnd::too_large;
    };
    while (!first.empty()) {
        if (result.bytes >= bound) return limited();
        const std::size_t take = std::min({first.size(), std::size_t(kReadSize), bound - result.bytes});
        report(first.substr(0, take), result);
        first.remove_prefix(take);
    }
    char piece[kReadSize];
    while (!tls_.end_of_data()) {
        if (result.bytes >= bound) return limited();
        // Never asks for more than remains under the bound, so the total cannot overshoot it.
        const int want = int(std::min<std::size_t>(kReadSize, bound - result.bytes));
        const int got = tls_.read(piece, want);
        if (got > 0) {
            report(std::string_view(piece, std::size_t(got)), result);
        } else if (got < 0) {
            result.end = tls_.last_error() == ETIMEDOUT ? HttpReadEnd::silent : HttpReadEnd::failed;
            // Without a Content-Length nothing shows that the body was short, so cut is set only
            // when a length was given.
            result.cut = length.has_value();
            return;
        } else if (!tls_.end_of_data()) {
            // Nothing read and yet not at the end: no read will do better.
            result.end = HttpReadEnd::failed;
            result.cut = length.has_value();
            return;
        }
    }
    // If the connection closes after, say, 120 of 500 declared bytes, cut is set while end stays
    // end_of_data.
    if (length && result.bytes < *length) result.cut = true;
}

HttpNextHop HttpFetch::next_hop(const std::string& current, const HttpReadResult& result, int& followed) {
    HttpNextHop hop;
    if (!result.redirect()) return hop;
    const std::string next = resolve_location(current, result.location);
    hop.kind = HttpNextHop::Kind::stop;
    if (!is_https_address(next)) {
        hop.text = insecure_redirect_text(result.location);
        return hop;
    }
    // followed rises only when a hop is taken, so once it reaches 5 the next redirect stops.
    if (followed >= kMaxRedirects) {
        hop.text = kTooManyRedirectsText;
        return hop;
    }
    ++followed;
    hop.kind = HttpNextHop::Kind::follow;
    hop.address = next;
    return hop;
}

}  // namespace vask
