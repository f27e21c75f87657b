/*
 * Finds the locale name the environment gives a category and converts text written in a locale's
 * character set to UTF-8 with iconv, giving "?" for each byte that cannot be converted.
 */
#include "desktop/user_locale.h"

#include <iconv.h>

#include <cstdlib>
#include <vector>

namespace vask {

std::string environment_locale(const char* category_variable) {
    // An empty variable counts as unset. LC_ALL outranks the category's own variable, which
    // outranks LANG.
    for (const char* variable : {"LC_ALL", category_variable, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "C";
}

std::string locale_text_to_utf8(const std::string& text, const std::string& codeset) {
    bool ascii = true;
    for (char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii || codeset == "UTF-8") return text;

    std::string out;
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    // Four output bytes per input byte, plus four, leaves room for the converted text, and each
    // pass empties the buffer into out.
    std::vector<char> buffer(text.size() * 4 + 4);
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    while (in_left > 0) {
        char* dest = buffer.data();
        size_t dest_left = buffer.size();
        size_t result = cd == iconv_t(-1) ? size_t(-1) : iconv(cd, &in, &in_left, &dest, &dest_left);
        out.append(buffer.data(), size_t(dest - buffer.data()));
        if (result == size_t(-1)) {  // no converter, or a byte it rejects
            out += '?';
            ++in;
            --in_left;
        }
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
    return out;
}

}  // namespace vask
