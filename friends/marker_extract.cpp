#include "desktop/trim.h"
#include "friends/marker_extract.h"

#include <algorithm>

namespace vask {

namespace {

// Spaces only, as the markers are written; tabs and line ends stay.

unsigned char ascii_upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// Where the name first stands in the text, letter case aside. Folding keeps
// ASCII bytes ASCII and the bytes of other characters above 0x7F, so a name
// of ASCII only is found by comparing ASCII letters without case, in place.
std::size_t find_name(std::string_view text, std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii) return upper_case_for_search(text).find(upper_case_for_search(name));
    const auto at = std::search(text.begin(), text.end(), name.begin(), name.end(), [](char a, char b) {
        return ascii_upper(static_cast<unsigned char>(a)) == ascii_upper(static_cast<unsigned char>(b));
    });
    return at == text.end() && !name.empty() ? std::string_view::npos : std::size_t(at - text.begin());
}

}  // namespace

std::string upper_case_for_search(std::string_view text) {
    std::string upper(text);
    for (std::size_t i = 0; i < upper.size(); ++i) {
        unsigned char& c = reinterpret_cast<unsigned char&>(upper[i]);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c - 'a' + 'A');
            continue;
        }
        if (i + 1 >= upper.size()) break;
        unsigned char& next = reinterpret_cast<unsigned char&>(upper[i + 1]);
        if (c == 0xC3 && next >= 0xA0 && next <= 0xBE && next != 0xB7) {
            next = static_cast<unsigned char>(next - 0x20);  // U+00E0-U+00FE, but the division sign
            ++i;
        } else if (c == 0xC3 && next == 0xBF) {
            c = 0xC5;  // y with diaeresis, U+00FF -> U+0178
            next = 0xB8;
            ++i;
        } else if (c == 0xC5 && (next == 0xA1 || next == 0x93 || next == 0xBE)) {
            next = static_cast<unsigned char>(next - 1);  // s caron, oe, z caron
            ++i;
        }
    }
    return upper;
}

std::string Extract(std::string_view ptBigString, std::string_view ptAfter, std::string_view ptBegin,
                    std::string_view ptEnd) {
    if (ptBegin.empty() || ptEnd.empty()) return {};
    const std::size_t name = find_name(ptBigString, ptAfter);
    if (name == std::string_view::npos) return {};
    const std::size_t begin = ptBigString.find(ptBegin, name);
    if (begin == std::string_view::npos) return {};
    const std::size_t end = ptBigString.find(ptEnd, begin);
    // The value starts after the first character of ptBegin; an end that
    // stands on that character (equal delimiters) leaves nothing.
    if (end == std::string_view::npos || end < begin + 1) return {};
    return trim_spaces(ptBigString.substr(begin + 1, end - begin - 1));
}

std::string ExtractHost(std::string_view ptURL) {
    const std::size_t slashes = ptURL.find("//");
    if (slashes == std::string_view::npos) return {};
    const std::string_view rest = ptURL.substr(slashes + 2);
    return std::string(rest.substr(0, rest.find('/')));
}

std::string ExtractPath(std::string_view ptURL) {
    const std::size_t slashes = ptURL.find("//");
    if (slashes == std::string_view::npos) return {};
    const std::string_view rest = ptURL.substr(slashes + 2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    return std::string(rest.substr(slash));
}

}  // namespace vask
