/*
 * Reads a locale's thousands separator through a locale object of its own, so the process locale
 * is left untouched, and groups an integer's decimal digits with it.
 */
#include "desktop/user_number_format.h"

#include <langinfo.h>
#include <locale.h>


#include "desktop/user_locale.h"

namespace vask {

std::string thousands_separator_in_locale(const std::string& locale_name) {
    // LC_CTYPE is loaded too, so CODESET names the character set the separator is written in.
    locale_t locale = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, locale_name.c_str(), locale_t(0));
    if (!locale) return {};  // the C locale's: none
    std::string separator = nl_langinfo_l(THOUSEP, locale);
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return locale_text_to_utf8(separator, codeset);
}

std::string user_thousands_separator() { return thousands_separator_in_locale(environment_locale("LC_NUMERIC")); }

std::string group_thousands(std::uint64_t value, const std::string& separator) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it: for
        // 1234567, i=1 and i=4 give "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

}  // namespace vask
