#include "desktop/user_number_format.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <vector>

namespace vask {

namespace {

// The locale name the C library would take for LC_NUMERIC from "".
std::string environment_numeric_locale() {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "C";
}

// Text in the named character set as UTF-8; "" when it does not convert.
std::string to_utf8(const std::string& text, const std::string& codeset) {
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == iconv_t(-1)) return {};
    std::vector<char> buffer(text.size() * 4 + 4);
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* out = buffer.data();
    size_t out_left = buffer.size();
    size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    iconv_close(cd);
    if (result == size_t(-1)) return {};
    return std::string(buffer.data(), size_t(out - buffer.data()));
}

}  // namespace

std::string thousands_separator_in_locale(const std::string& locale_name) {
    locale_t locale = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, locale_name.c_str(), locale_t(0));
    if (!locale) return {};  // the C locale's: none
    std::string separator = nl_langinfo_l(THOUSEP, locale);
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    bool ascii = true;
    for (char ch : separator) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii || codeset == "UTF-8") return separator;
    return to_utf8(separator, codeset);
}

std::string user_thousands_separator() { return thousands_separator_in_locale(environment_numeric_locale()); }

std::string group_thousands(std::uint64_t value, const std::string& separator) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

}  // namespace vask
