/*
 * Turns raw FTP control-connection text into values: line ends stripped, the reply code read from
 * a line's head, the text after the code, a port from an EPSV or PASV reply and the directory from
 * a PWD reply. FtpReplyReader is fed received bytes in pieces. Each feed call takes at most one
 * line and says how many bytes it used, so the caller keeps feeding the rest until the reply ends.
 * line_ended then uses the first line's code to decide whether the reply is complete or goes on.
 * Byte and line bounds turn an overlong reply into too_long, and lines are clipped to
 * kFtpMaxLineLength. The parsers return 0 or "" on anything they cannot read.
 */
#include "publish/ftp_reply.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vask {

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

std::string_view ftp_without_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Only the first three characters are read, with blanks allowed before them, as a number rounded
// to an integer. "220 Ready" gives 220 and "1e2" gives 100. "9e9" falls outside int and gives 0,
// as does a head with no digit.
int ftp_reply_code(std::string_view line) {
    const std::string_view head = line.substr(0, 3);
    std::size_t i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
    // The longest prefix that reads as a number: sign, digits, fraction, exponent.
    std::string number;
    if (i < head.size() && (head[i] == '+' || head[i] == '-')) number += head[i++];
    bool any_digit = false;
    while (i < head.size() && is_digit(head[i])) {
        number += head[i++];
        any_digit = true;
    }
    if (i < head.size() && head[i] == '.') {
        number += head[i++];
        while (i < head.size() && is_digit(head[i])) {
            number += head[i++];
            any_digit = true;
        }
    }
    if (!any_digit) return 0;
    // An exponent letter counts only when digits follow it, so in "1e " the number stays 1.
    if (i < head.size() && (head[i] == 'e' || head[i] == 'E' || head[i] == 'd' || head[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < head.size() && (head[j] == '+' || head[j] == '-')) exponent += head[j++];
        bool exponent_digit = false;
        while (j < head.size() && is_digit(head[j])) {
            exponent += head[j++];
            exponent_digit = true;
        }
        if (exponent_digit) number += exponent;
    }
    const double value = std::nearbyint(std::strtod(number.c_str(), nullptr));
    if (!(std::fabs(value) <= double(std::numeric_limits<int>::max()))) return 0;
    return static_cast<int>(value);
}

std::string_view ftp_reply_text(std::string_view line) {
    line = ftp_without_line_end(line);
    const std::size_t blank = line.find(' ');
    return blank == std::string_view::npos ? line : line.substr(blank + 1);
}

FtpReplyReader::Progress FtpReplyReader::feed(std::string_view bytes, std::size_t& used) {
    used = 0;
    if (ended()) return state_;
    const std::size_t end = bytes.find('\n');
    const std::size_t content = end == std::string_view::npos ? bytes.size() : end;
    used = end == std::string_view::npos ? bytes.size() : end + 1;
    // The byte past the bound ends the reply, whatever the pieces are.
    const long long budget = max_bytes_ - bytes_;
    // Example: with max_bytes_ 10 and 8 already counted, a 5-byte line is cut to 3 used bytes and
    // the reply becomes too_long.
    if (static_cast<long long>(used) > budget) {
        used = static_cast<std::size_t>(budget + 1);
        bytes_ += budget + 1;
        return state_ = Progress::too_long;
    }
    bytes_ += static_cast<long long>(used);
    // One character more than is kept, so that a CR before the LF can go.
    const std::size_t room = kFtpMaxLineLength + 1;
    if (partial_.size() < room) partial_.append(bytes.substr(0, std::min(content, room - partial_.size())));
    // partial_ keeps at most kFtpMaxLineLength + 1 bytes, while partial_length_ counts every
    // content byte, so line_ended can tell a clipped line from a whole one.
    partial_length_ += content;
    if (end == std::string_view::npos) return Progress::more;
    return line_ended();
}

FtpReplyReader::Progress FtpReplyReader::line_ended() {
    line_.swap(partial_);
    // A CR ends the line only when it is the line's last byte.
    if (partial_length_ == line_.size() && !line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.size() > kFtpMaxLineLength) line_.resize(kFtpMaxLineLength);
    partial_.clear();
    partial_length_ = 0;
    ++lines_;
    // The first line fixes the code a closing line must repeat; only a first line that opens a
    // multi-line reply keeps the reply going.
    if (lines_ == 1) {
        code_ = ftp_reply_code(line_);
        if (!ftp_starts_multiline(line_)) return state_ = Progress::complete;
    } else if (ftp_reply_code(line_) == code_) {
        return state_ = Progress::complete;
    }
    // The reply goes on: within its bound of lines only.
    if (lines_ >= max_lines_) state_ = Progress::too_long;
    // Reaching the line bound is recorded in state_, but a later line is still returned as
    // continuation, so the caller logs it and finds the bound through state().
    return lines_ == 1 ? state_ : Progress::continuation;
}

int ftp_extended_passive_port(std::string_view text) {
    // "(" d d d digits d ")", the same delimiter d all four times.
    for (std::size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1)) {
        const std::string_view rest = text.substr(open + 1);
        // Any later "(" leaves even less room, so a short tail ends the search.
        if (rest.size() < 6) return 0;
        const char d = rest[0];
        if (d < 33 || d > 126 || is_digit(d) || rest[1] != d || rest[2] != d) continue;
        std::size_t i = 3;
        int port = 0;
        while (i < rest.size() && i < 8 && is_digit(rest[i])) port = port * 10 + (rest[i++] - '0');
        if (i == 3 || i + 1 >= rest.size() || rest[i] != d || rest[i + 1] != ')') continue;
        return port >= 1 && port <= 65535 ? port : 0;
    }
    return 0;
}

int ftp_passive_port(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Only a digit with no digit before it can start a row.
        if (!is_digit(text[i]) || (i > 0 && is_digit(text[i - 1]))) {
            ++i;
            continue;
        }
        // A row of numbers separated by commas, each read up to four digits
        // (one more than a byte has, so that 1000 is not read as 100).
        int numbers[6] = {};
        int count = 0;
        bool in_range = true;
        std::size_t j = i;
        for (;;) {
            int value = 0, digits = 0;
            while (j < text.size() && is_digit(text[j])) {
                if (digits < 4) value = value * 10 + (text[j] - '0');
                ++digits;
                ++j;
            }
            if (digits > 3 || value > 255) in_range = false;
            if (count < 6) numbers[count] = value;
            ++count;
            if (j + 1 < text.size() && text[j] == ',' && is_digit(text[j + 1])) ++j;
            else break;
        }
        // Only a row of exactly six numbers counts, and its first four are ignored:
        // "(192,168,1,2,19,137)" gives 19 * 256 + 137 = 5001. Shorter rows, such as the 227 code,
        // are skipped.
        if (count == 6) {
            if (!in_range) return 0;
            return numbers[4] * 256 + numbers[5];
        }
        i = j;
    }
    return 0;
}

std::string ftp_directory_of(std::string_view text) {
    const std::size_t blank = text.find(' ');
    // The first character and the one just before the first blank are dropped, so '"/pub" is cwd'
    // gives /pub. With no blank at index 2 or later, the result is "".
    if (blank == std::string_view::npos || blank < 2) return {};
    return std::string(text.substr(1, blank - 2));
}

}  // namespace vask
