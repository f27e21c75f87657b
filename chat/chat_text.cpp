#include "chat/chat_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "desktop/ansi_text.h"
#include "desktop/controls.h"

namespace vask {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSays = " ... ";
// How far past a cut the receive box looks for a line end to cut after.
constexpr std::size_t kLineSearchBytes = 4096;

std::string message(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    // Plain ASCII is the same in both; most lines are.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    return to_ansi(text);
}

// The text shown for each byte received: itself when it is plain ASCII, its
// Windows-1252 character, or a visible stand-in for a control byte.
const std::array<std::string, 256>& display_table() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            if (b == '\t' || b == '\n' || b == '\r') {
                t[b] = std::string(1, byte);
            } else if (b < 0x20) {  // U+2400 + b, the control pictures
                t[b] = {char(0xE2), char(0x90), char(0x80 + b)};
            } else if (b == 0x7F) {  // U+2421, the picture of DEL
                t[b] = "\xE2\x90\xA1";
            } else if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
                t[b] = "\xEF\xBF\xBD";  // U+FFFD: no character of the code page
            } else {
                t[b] = from_ansi(std::string_view(&byte, 1));
            }
        }
        return t;
    }();
    return table;
}

bool plain_ascii(unsigned char b) { return (b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n'; }

// Where text may be cut at or after `from`: just after the next line end if
// one is near, else at the start of the next character.
std::size_t cut_point(const std::string& text, std::size_t from) {
    if (from >= text.size()) return text.size();
    const std::size_t span = std::min(kLineSearchBytes, text.size() - from);
    if (const void* end = std::memchr(text.data() + from, '\n', span))
        return std::size_t(static_cast<const char*>(end) - text.data()) + 1;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    return from;
}

}  // namespace

std::string ChatStamp(Desktop& desktop) {
    const SystemTime now = desktop.now();
    return desktop.time_text(now) + " " + desktop.long_date_text(now);
}

std::string greeting_first_message(std::string_view name, std::string_view stamp) {
    static const std::string rule = " " + std::string(53, '~') + " ";
    return message({rule, kLineEnd, name, kSays, " Say'ing hello at  ", stamp, kLineEnd});
}

std::string greeting_second_message(std::string_view name, std::string_view local_address) {
    return message({name, " ...  IP =  ", local_address, kLineEnd});
}

std::string typed_line_message(std::string_view name, std::string_view line) {
    return message({name, kSays, line, kLineEnd});
}

std::string hello_message(std::string_view name) { return message({name, kSays, "Hello...", kLineEnd}); }

std::string time_message(std::string_view name, std::string_view stamp) {
    return message({name, kSays, "The Time is ", stamp, kLineEnd});
}

std::string goodbye_message(std::string_view name, std::string_view stamp) {
    return message({name, kSays, " Say'ing goodbye at  ", stamp, kLineEnd});
}

std::string chat_display_text(std::string_view bytes) {
    const auto& table = display_table();
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    std::size_t run = 0;  // start of the plain ASCII not yet copied
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (plain_ascii(b)) continue;
        text.append(bytes.data() + run, i - run);
        text += table[b];
        run = i + 1;
    }
    text.append(bytes.data() + run, bytes.size() - run);
    return text;
}

void append_to_receive_box(TextBox& box, const std::string& text) {
    const std::string& old = box.text();
    if (old.size() + text.size() > kReceiveLimitBytes) {
        if (text.size() >= kReceiveKeepBytes) {
            // The new text alone fills the box: only its newest part stays.
            box.set_text(text.substr(cut_point(text, text.size() - kReceiveKeepBytes)));
        } else {
            const std::size_t keep = kReceiveKeepBytes - text.size();
            box.set_text(old.substr(cut_point(old, old.size() > keep ? old.size() - keep : 0)));
            box.append(text);
        }
    } else {
        box.append(text);
    }
    box.select(0, int(box.text().size()));
}

std::optional<int> whole_number(std::string_view text, int min, int max) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

}  // namespace vask
