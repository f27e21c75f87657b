#include "app/ini_text.h"

#include <cstddef>
#include <vector>

namespace vask {
namespace {

constexpr std::string_view kSection = "Startup";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool storable_key(std::string_view key) {
    if (key.empty() || is_blank(key.front()) || is_blank(key.back())) return false;
    if (key.front() == '[' || key.front() == ';' || key.front() == '#') return false;
    for (unsigned char c : key)
        if (c == '=' || is_control(c)) return false;
    return true;
}

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8_length(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return i + k < text.size() ? (unsigned char)text[i + k] : 0; };
    unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) length = 2;
    else if (b0 == 0xE0) length = 3, low = 0xA0;
    else if (b0 >= 0xE1 && b0 <= 0xEF) length = 3, high = b0 == 0xED ? 0x9F : 0xBF;
    else if (b0 == 0xF0) length = 4, low = 0x90;
    else if (b0 >= 0xF1 && b0 <= 0xF3) length = 4;
    else if (b0 == 0xF4) length = 4, high = 0x8F;
    else return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return length;
}

bool needs_quotes(std::string_view value) {
    if (value.empty()) return false;
    if (is_blank(value.front()) || is_blank(value.back())) return true;
    for (std::size_t i = 0; i < value.size();) {
        unsigned char c = value[i];
        if (c == '"' || c == '\\' || is_control(c)) return true;
        std::size_t length = utf8_length(value, i);
        if (length == 0) return true;
        i += length;
    }
    return false;
}

std::string encode_value(std::string_view value) {
    if (!needs_quotes(value)) return std::string(value);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size();) {
        unsigned char c = value[i];
        std::size_t length = c < 0x80 ? 1 : utf8_length(value, i);
        if (length > 1) {
            out.append(value.substr(i, length));
            i += length;
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (is_control(c) || c >= 0x80) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of the text after "=" (already without blanks at either end), or
// nothing when a quoted value is malformed.
std::optional<std::string> decode_value(std::string_view text) {
    if (text.empty() || text.front() != '"') return std::string(text);
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            if (i + 1 != text.size()) return std::nullopt;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += char(high * 16 + low);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return std::nullopt;  // no closing quote
}

struct Line {
    enum class Kind { Blank, Section, Key, Other, Damaged };
    std::string_view raw;  // as in the file, without the LF
    bool ended = true;     // an LF followed it (all but perhaps the last line)
    Kind kind = Kind::Other;
    bool in_section = false;  // in [Startup]
    bool opens_section = false;  // the header of [Startup]
    std::string_view key;     // for Key lines
    std::string_view value;   // for Key lines: the text after "=", trimmed
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Splits the file (after a byte order mark) into classified lines. Blank
// covers comments too.
std::vector<Line> parse_lines(std::string_view content) {
    if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
    std::vector<Line> lines;
    bool in_section = false;
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        Line line;
        line.raw = content.substr(0, end);
        line.ended = end != content.npos;
        content.remove_prefix(end == content.npos ? content.size() : end + 1);

        std::string_view body = line.raw;
        if (body.ends_with('\r')) body.remove_suffix(1);
        bool damaged = false;
        for (unsigned char c : body)
            if (is_control(c) && c != '\t') damaged = true;
        std::string_view text = trim(body);
        std::size_t close = text.find(']');
        std::size_t equals = text.find('=');
        if (damaged) {
            line.kind = Line::Kind::Damaged;
        } else if (text.empty() || text.front() == ';' || text.front() == '#') {
            line.kind = Line::Kind::Blank;
        } else if (text.front() == '[' && close != text.npos) {
            line.kind = Line::Kind::Section;
            in_section = same_key(trim(text.substr(1, close - 1)), kSection);
            line.opens_section = in_section;
        } else if (text.front() != '[' && equals != text.npos && !trim(text.substr(0, equals)).empty()) {
            line.kind = Line::Kind::Key;
            line.key = trim(text.substr(0, equals));
            line.value = trim(text.substr(equals + 1));
        }
        line.in_section = in_section && line.kind != Line::Kind::Section;
        lines.push_back(line);
    }
    return lines;
}

// The line end a line has: CR LF or LF, or none yet (a last line without
// one). A CR at the very end counts as the start of CR LF, as it is read.
std::string_view line_end_of(const Line& line) {
    if (line.raw.ends_with('\r')) return "\r\n";
    return line.ended ? "\n" : "";
}

// The line end new lines get: that of the first [Startup] header, or without
// one (or with one that has none) that of the first line; else LF.
std::string_view new_line_end(const std::vector<Line>& lines) {
    for (const Line& line : lines)
        if (line.opens_section) {
            if (!line_end_of(line).empty()) return line_end_of(line);
            break;
        }
    if (!lines.empty() && !line_end_of(lines.front()).empty()) return line_end_of(lines.front());
    return "\n";
}

// The file with key set to the encoded value, every other line kept as the
// header says.
std::string rewrite(std::string_view content, std::string_view key, std::string_view encoded) {
    std::vector<Line> lines = parse_lines(content);
    const std::string_view eol = new_line_end(lines);
    std::string new_line = std::string(key) + "=" + std::string(encoded) + std::string(eol);
    constexpr std::size_t kNone = std::size_t(-1);
    // The key's first line in the section, or else the place for a new one:
    // after the last key of the first [Startup], or right after its header.
    std::size_t replace = kNone, insert_after = kNone;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (replace == kNone && lines[i].in_section && lines[i].kind == Line::Kind::Key &&
            same_key(lines[i].key, key))
            replace = i;
    for (std::size_t i = 0; i < lines.size() && insert_after == kNone; ++i)
        if (lines[i].opens_section) {
            insert_after = i;
            for (std::size_t j = i + 1; j < lines.size() && lines[j].kind != Line::Kind::Section; ++j)
                if (lines[j].kind == Line::Kind::Key) insert_after = j;
        }

    std::string out;
    out.reserve(content.size() + new_line.size() + 16);
    if (content.starts_with(kByteOrderMark)) out += kByteOrderMark;
    // A last line without a line end gets one when something follows it;
    // a CR it ends with already reads as the start of one.
    bool unended = false;
    auto end_last_line = [&] {
        if (unended) out += out.ends_with('\r') ? "\n" : eol;
        unended = false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // Lines outside [Startup] are not ours: whatever they hold stays.
        bool keep = !line.in_section ||
                    !(line.kind == Line::Kind::Damaged || line.kind == Line::Kind::Other ||
                      (line.kind == Line::Kind::Key && same_key(line.key, key)));
        if (i == replace) {
            end_last_line();
            out += new_line;
        } else if (keep) {
            end_last_line();
            out += line.raw;
            if (line.ended) out += '\n';
            unended = !line.ended;
        }
        if (i == insert_after && replace == kNone) {
            end_last_line();
            out += new_line;
        }
    }
    if (replace == kNone && insert_after == kNone) {
        end_last_line();
        const std::string blank_line = std::string(eol) + std::string(eol);
        const bool empty = out.size() == (content.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
        if (!empty && !out.ends_with(blank_line) && !out.ends_with("\n\n")) out += eol;
        (out += "[") += kSection;
        out += "]";
        out += eol;
        out += new_line;
    }
    return out;
}

}  // namespace

bool ini_storable_key(std::string_view key) { return storable_key(key); }

std::optional<std::string> ini_read_value(std::string_view content, std::string_view key) {
    std::optional<std::string> found;
    if (!storable_key(key)) return found;
    for (const Line& line : parse_lines(content))
        if (line.in_section && line.kind == Line::Kind::Key && same_key(line.key, key))
            if (auto value = decode_value(line.value)) found = std::move(value);  // the last one counts
    return found;
}

std::string ini_write_value(std::string_view content, std::string_view key, std::string_view value) {
    return rewrite(content, key, encode_value(value));
}

}  // namespace vask
