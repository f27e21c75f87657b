/*
 * Reads an HTTP response head byte by byte. feed gathers each line and take_line parses the status
 * line, then Location and Content-Length, until an empty line completes the head. If the first
 * five bytes do not spell "HTTP/", all input is body. end() settles a close that comes before
 * those five bytes.
 */
#include "net/http_response.h"

#include <algorithm>

namespace vask {

namespace {

constexpr std::string_view kVersionPrefix = "HTTP/";

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // ASCII-only case folding, so header names match regardless of case.
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// "HTTP/" digits "." digits, a blank, three digits, then a blank or the end.
int status_of(std::string_view line) {
    if (!line.starts_with(kVersionPrefix)) return 0;
    std::size_t i = kVersionPrefix.size();
    const std::size_t major = i;
    while (i < line.size() && is_digit(line[i])) ++i;
    if (i == major || i >= line.size() || line[i] != '.') return 0;
    const std::size_t minor = ++i;
    while (i < line.size() && is_digit(line[i])) ++i;
    if (i == minor || i >= line.size() || line[i] != ' ') return 0;
    ++i;
    // "HTTP/1.1 200 OK" gives 200. "HTTP/1.1 2000" gives 0 because a fourth digit follows, and
    // codes under 100 also give 0.
    if (i + 3 > line.size() || !is_digit(line[i]) || !is_digit(line[i + 1]) || !is_digit(line[i + 2])) return 0;
    if (i + 3 < line.size() && line[i + 3] != ' ') return 0;
    const int code = (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
    return code >= 100 ? code : 0;
}

}  // namespace

bool HttpResponseHead::is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::uint64_t> HttpResponseHead::content_length() const {
    if (length_invalid_) return std::nullopt;
    return length_;
}

void HttpResponseHead::take_line(std::string_view line) {
    // Removes one CR, so CR LF and bare LF line ends read alike.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first_line_) {
        first_line_ = false;
        status_ = status_of(line);
        return;
    }
    if (line.empty()) {
        state_ = State::complete;
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;  // not a header: passed over
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (same_name(name, "Location")) {
        // Only the first Location is kept; later ones are passed over.
        if (!has_location_) location_ = std::string(value);
        has_location_ = true;
    } else if (same_name(name, "Content-Length")) {
        std::uint64_t length = 0;
        // At most 18 digits keeps length*10 within 64 bits, since 18 nines is below 2^64.
        bool valid = !value.empty() && value.size() <= 18;
        for (char ch : value) {
            if (!is_digit(ch)) valid = false;
            else length = length * 10 + std::uint64_t(ch - '0');
        }
        // A non-numeric value, or a repeat with a different value, makes the length unknown for
        // good. A repeat of the same value is accepted.
        if (!valid || (length_ && *length_ != length)) length_invalid_ = true;
        else length_ = length;
    }
}

void HttpResponseHead::end() {
    if (state_ == State::reading && taken_ < kVersionPrefix.size()) state_ = State::no_head;
}

std::size_t HttpResponseHead::feed(std::string_view bytes) {
    std::size_t used = 0;
    const std::size_t earlier = taken_;
    while (state_ == State::reading && used < bytes.size()) {
        // The answer's first bytes tell whether it has a head at all.
        if (taken_ < kVersionPrefix.size() && bytes[used] != kVersionPrefix[taken_]) {
            // Not a head: every byte is body, those of earlier pieces
            // (body_prefix) and all of this one.
            state_ = State::no_head;
            // Returning 0 makes the caller take this whole piece as body, so this piece's matched
            // bytes are cut from line_. No newline can occur within the first five bytes, so line_
            // keeps exactly the earlier pieces' bytes.
            line_.resize(earlier);
            return 0;
        }
        // Checked before a byte is taken, so at most kMaxHeadBytes bytes are ever consumed.
        if (taken_ >= kMaxHeadBytes) {
            state_ = State::too_long;
            break;
        }
        const char ch = bytes[used++];
        ++taken_;
        if (ch == '\n') {
            take_line(line_);
            line_.clear();
        } else {
            line_ += ch;
        }
    }
    return used;
}

}  // namespace vask
