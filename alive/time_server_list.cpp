/*
 * Cuts the bytes into lines, each passed through from_ansi, then pairs consecutive lines as
 * address and name.
 */
#include "alive/time_server_list.h"

#include "desktop/ansi_text.h"

namespace vask {

std::vector<TimeServerEntry> parse_time_server_list(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(from_ansi(bytes.substr(start)));  // a last line without its line end
            break;
        }
        lines.push_back(from_ansi(bytes.substr(start, end - start)));
        // CR LF counts as one line end, so "a\r\nb" yields "a","b" with no empty line between; a
        // lone CR or LF skips one byte.
        start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
    std::vector<TimeServerEntry> entries;
    entries.reserve(lines.size() / 2);
    // Five lines give two entries; the fifth is dropped.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
        entries.push_back({std::move(lines[i]), std::move(lines[i + 1])});
    return entries;
}

}  // namespace vask
