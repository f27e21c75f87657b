/*
 * Formats times and dates in a named locale by loading its time and character-set data into a
 * private locale object, deriving strftime patterns from that locale's own formats, and running
 * strftime_l on the local or UTC broken-down time. split_pattern cuts a format into conversions
 * and literal text, so the pattern builders can swap single conversions: the 12-hour hour loses
 * its zero padding, a two-digit year becomes four digits, and the long date is chosen from the
 * day, month and year order. Each result is converted from the locale's codeset to UTF-8.
 */
#include "desktop/user_time_format.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "desktop/user_locale.h"

namespace vask {

namespace {

// The time and character-set categories of one locale, so the names the
// locale writes can be converted from its own character set.
class TimeLocale {
public:
    explicit TimeLocale(const std::string& name) {
        locale_ = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), locale_t(0));
        // An unknown name falls back to the C locale, so the formatters still get C's formats.
        if (!locale_) locale_ = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", locale_t(0));
    }
    ~TimeLocale() {
        if (locale_) freelocale(locale_);
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    // The text is copied into a string, so it stays usable after this locale is freed.
    std::string info(nl_item item) const { return nl_langinfo_l(item, locale_); }
    locale_t get() const { return locale_; }

private:
    locale_t locale_ = locale_t(0);
};

// One piece of a strftime pattern: a conversion ("%-d": flags "-",
// conversion 'd') or literal text (conversion 0).
struct Piece {
    std::string text;
    std::string flags;  // flags, width and E/O modifier
    char conversion = 0;
};

// Consecutive literal characters merge into one piece; "%-d.%m" gives "%-d" (flags "-", 'd'), "."
// (conversion 0) and "%m" ('m').
std::vector<Piece> split_pattern(std::string_view pattern) {
    std::vector<Piece> pieces;
    for (size_t i = 0; i < pattern.size();) {
        // A "%" that is the pattern's last character is kept as literal text.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            if (pieces.empty() || pieces.back().conversion) pieces.push_back({});
            pieces.back().text += pattern[i++];
            continue;
        }
        size_t start = i++;
        Piece piece;
        while (i < pattern.size() && std::strchr("_-0^#EO123456789", pattern[i]))
            piece.flags += pattern[i++];
        // Flags that run to the end, as in "%-", are kept as text too.
        if (i >= pattern.size()) {  // a lone "%" at the end: keep it as text
            pieces.push_back({std::string(pattern.substr(start)), "", 0});
            break;
        }
        piece.conversion = pattern[i++];
        piece.text = std::string(pattern.substr(start, i - start));
        pieces.push_back(piece);
    }
    return pieces;
}

std::string time_pattern(const TimeLocale& locale) {
    std::string pattern = locale.info(T_FMT);
    if (pattern.empty()) pattern = "%H:%M:%S";
    std::string out;
    for (const Piece& piece : split_pattern(pattern)) {
        if (piece.conversion == 'r' && piece.flags.empty()) {
            // "%r" is the 12-hour form; expand it to drop the hour's zero.
            std::string ampm = locale.info(T_FMT_AMPM);
            // A default is used when T_FMT_AMPM is missing or itself holds "%r", since that "%r"
            // would be copied as it stands, zero-padded hour included.
            if (ampm.empty() || ampm.find("%r") != std::string::npos) ampm = "%I:%M:%S %p";
            // "%I:%M:%S %p" becomes "%-I:%M:%S %p", so 15:04:06 prints as "3:04:06 PM"; a flagged
            // hour such as "%0I" is left alone.
            for (const Piece& inner : split_pattern(ampm))
                out += (inner.conversion == 'I' || inner.conversion == 'l') && inner.flags.empty()
                           ? std::string("%-") + inner.conversion
                           : inner.text;
        } else if ((piece.conversion == 'I' || piece.conversion == 'l') && piece.flags.empty()) {
            out += std::string("%-") + piece.conversion;
        } else {
            out += piece.text;
        }
    }
    return out;
}

std::string long_date_pattern(const TimeLocale& locale) {
    std::string short_date = locale.info(D_FMT);
    std::string order;  // 'd', 'm' and 'y' in the order the short date has them
    bool dot_after_day = false;
    std::vector<Piece> pieces = split_pattern(short_date);
    for (size_t i = 0; i < pieces.size(); ++i) {
        switch (pieces[i].conversion) {
            case 'd': case 'e':
                order += 'd';
                // The piece after the day decides: in de_DE's "%d.%m.%Y" it is ".", which gives
                // "%A, %-d. %B %Y".
                dot_after_day = i + 1 < pieces.size() && !pieces[i + 1].conversion &&
                                pieces[i + 1].text.starts_with('.');
                break;
            case 'm': case 'b': case 'B': case 'h': order += 'm'; break;
            case 'y': case 'Y': case 'C': case 'G': case 'g': order += 'y'; break;
            // "%D" counts as month, day, year and "%F" as year, month, day, the orders those
            // conversions write.
            case 'D': order += "mdy"; break;
            case 'F': order += "ymd"; break;
            default: break;
        }
    }
    if (order.starts_with('m')) return "%A, %B %-d, %Y";
    if (order.starts_with('d')) return dot_after_day ? "%A, %-d. %B %Y" : "%A, %-d %B %Y";
    // Year first or no day and month found: the locale's short date follows the weekday, or ISO
    // order when D_FMT is empty.
    return "%A, " + (short_date.empty() ? std::string("%Y-%m-%d") : short_date);
}

std::string to_utf8(const std::string& text, const TimeLocale& locale) {
    return locale_text_to_utf8(text, locale.info(CODESET));
}

// The short date with a four-digit year: "%y" alone cannot tell 1936 from 2036.
std::string short_date_pattern(const TimeLocale& locale) {
    // "%m/%d/%y" becomes "%m/%d/%Y"; a flagged year such as "%-y" is copied unchanged.
    std::string pattern = locale.info(D_FMT);
    if (pattern.empty()) pattern = "%m/%d/%Y";
    std::string out;
    for (const Piece& piece : split_pattern(pattern)) {
        if (piece.conversion == 'y' && piece.flags.empty()) out += "%Y";
        else if (piece.conversion == 'D' && piece.flags.empty()) out += "%m/%d/%Y";
        else out += piece.text;
    }
    return out;
}

std::string format(std::chrono::system_clock::time_point time, const std::string& pattern,
                   const TimeLocale& locale, bool utc = false) {
    // Whole seconds, rounded down also before 1970 (to_time_t may round either way).
    std::time_t t = std::time_t(
        std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count());
    std::tm local{};
    if (utc) gmtime_r(&t, &local);
    else localtime_r(&t, &local);
    // A leading blank tells an empty result from a buffer too small.
    std::string marked = " " + pattern;
    // strftime_l returns 0 both for an empty result and for a buffer that is too small; the
    // leading blank makes every real result at least one byte, so 0 means too small and the buffer
    // doubles, from 128 up to 65536 bytes, before giving up with an empty string.
    for (size_t size = 128; size <= 65536; size *= 2) {
        std::vector<char> buffer(size);
        size_t n = strftime_l(buffer.data(), size, marked.c_str(), &local, locale.get());
        // The marking blank is dropped before the conversion to UTF-8.
        if (n > 0) return to_utf8(std::string(buffer.data() + 1, n - 1), locale);
    }
    return {};
}

}  // namespace

// The same categories TimeLocale loads, so "installed" means the formatters would use this locale
// and not fall back to C.
bool locale_installed(const std::string& locale_name) {
    locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, locale_name.c_str(), locale_t(0));
    if (!locale) return false;
    freelocale(locale);
    return true;
}

std::string time_text_in_locale(const std::string& locale_name,
                                std::chrono::system_clock::time_point time) {
    TimeLocale locale(locale_name);
    return format(time, time_pattern(locale), locale);
}

std::string long_date_text_in_locale(const std::string& locale_name,
                                     std::chrono::system_clock::time_point time) {
    TimeLocale locale(locale_name);
    return format(time, long_date_pattern(locale), locale);
}

std::string date_time_text_in_locale(const std::string& locale_name,
                                    std::chrono::system_clock::time_point time, bool utc) {
    TimeLocale locale(locale_name);
    // utc changes only how the moment is broken down; the patterns are the locale's either way.
    return format(time, short_date_pattern(locale) + " " + time_pattern(locale), locale, utc);
}

std::string user_date_time_text(std::chrono::system_clock::time_point time, bool utc) {
    // The environment is read on each call, so a changed LC_TIME shows in the next text.
    return date_time_text_in_locale(environment_locale("LC_TIME"), time, utc);
}

std::string user_time_text(std::chrono::system_clock::time_point time) {
    return time_text_in_locale(environment_locale("LC_TIME"), time);
}

std::string user_long_date_text(std::chrono::system_clock::time_point time) {
    return long_date_text_in_locale(environment_locale("LC_TIME"), time);
}

}  // namespace vask
