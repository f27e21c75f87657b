/*
 * Reads the help file for the help view: it opens the file, reads no more than the limit plus one
 * byte, and cuts a longer text at a line end or a character boundary. Valid UTF-8 is kept as it
 * is; anything else is converted with from_ansi. A failure to open or read returns explanatory
 * text instead, so the view still has something to show.
 */
#include "about/help_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "desktop/ansi_text.h"
#include "desktop/data_files.h"

namespace vask {

namespace {

bool is_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte's high bits (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3,
        // 11110xxx 4); a stray continuation byte or 0xF8 and above gives 0.
        size_t length = c < 0x80 ? 1
                        : (c & 0xE0) == 0xC0 ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
        // A sequence that runs past the end, such as a text ending in a lone 0xE2, fails here.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        unsigned char next = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        // For example, C0 80 fails on c < 0xC2, and ED A0 80 fails on the surrogate test.
        if ((length == 2 && c < 0xC2) || (length == 3 && c == 0xE0 && next < 0xA0) ||
            (length == 3 && c == 0xED && next >= 0xA0) || (length == 4 && c == 0xF0 && next < 0x90) ||
            (length == 4 && (c > 0xF4 || (c == 0xF4 && next >= 0x90))))
            return false;
        i += length;
    }
    return true;
}

// A file name as text for the box: names are bytes, most often UTF-8.
std::string shown(const std::string& name) { return is_utf8(name) ? name : from_ansi(name); }

std::string not_found_text() {
    std::string text = std::string("The help text comes from the file ") + kHelpFileName +
                       ", which was not found. Vask looks for it in these folders, in this order:\r\n\r\n";
    // Folders appear in data_folders' order, each indented four spaces and converted by shown()
    // when its name is not UTF-8.
    for (const std::string& folder : data_folders()) text += "    " + shown(folder) + "\r\n";
    text += "\r\nIt is installed with the program in share/vask.\r\n";
    return text;
}

std::string unreadable_text(const std::string& path, int error) {
    return std::string("The help text comes from the file ") + shown(path) +
           ", which cannot be read: " + std::strerror(error) + ".\r\n";
}

// Reads at most limit + 1 bytes: enough to know that the file is longer.
bool read_prefix(int fd, std::string& bytes, std::size_t limit) {
    bytes.resize(limit + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        // A read interrupted by a signal is retried rather than reported as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return true;
}

// Where to cut: after the last line end within the limit, else at the limit
// (moved back off the middle of a UTF-8 character).
std::size_t cut_point(const std::string& bytes, std::size_t limit) {
    // rfind searches positions 0 to limit - 1 and keeps the newline. With the last '\n' at 65000,
    // the cut is at 65001; a '\n' only at 0 falls back to the byte cut.
    std::size_t line_end = bytes.rfind('\n', limit - 1);
    if (line_end != std::string::npos && line_end > 0) return line_end + 1;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

std::string help_text_from(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Only ENOENT gives the list of searched folders; any other error, such as a permission error,
    // is named with strerror.
    if (fd < 0) return errno == ENOENT ? not_found_text() : unreadable_text(path, errno);
    std::string bytes;
    bool ok = read_prefix(fd, bytes, kHelpTextLimit);
    // errno is taken before close, which could change it; it matters only when ok is false.
    int error = errno;
    close(fd);
    if (!ok) return unreadable_text(path, error);

    // The size exceeds the limit only when read_prefix found at least one byte past it.
    bool cut = bytes.size() > kHelpTextLimit;
    if (cut) bytes.resize(cut_point(bytes, kHelpTextLimit));
    // The UTF-8 test runs after the cut, so a cut inside a character would have sent the whole
    // text to from_ansi.
    std::string text = is_utf8(bytes) ? bytes : from_ansi(bytes);
    if (cut) {
        // The added line end keeps the note off the last cut line.
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        // 65536 / 1024 gives "64 KB".
        text += "\r\n[The help window holds " + std::to_string(kHelpTextLimit / 1024) + " KB: the rest of " +
                shown(path) + " is not shown here. Open the file itself to read it all.]\r\n";
    }
    return text;
}

// Whatever path find_data_file returns goes straight to the file reader; an absent file shows up
// there as ENOENT.
std::string load_help_text() { return help_text_from(find_data_file(kHelpFileName)); }

}  // namespace vask
