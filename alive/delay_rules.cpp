#include "alive/delay_rules.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vask {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The length of the longest prefix of the form [+-]digits[.digits][e[+-]digits]
// (a mantissa needs a digit on either side of its point); 0 for none.
std::size_t number_prefix(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return 0;
    std::size_t before_exponent = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) i = before_exponent;
    }
    return i;
}

double parse(std::string_view number) {
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) return number.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    return value;
}

}  // namespace

bool is_numeric_text(std::string_view text) {
    text = trimmed(text);
    return !text.empty() && number_prefix(text) == text.size();
}

bool keep_alive_delay_accepted(std::string_view text) {
    if (!is_numeric_text(text)) return false;
    double value = parse(trimmed(text));
    return value >= kMinKeepAliveDelay && value <= kMaxKeepAliveDelay;
}

double leading_value(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    std::size_t length = number_prefix(text);
    return length == 0 ? 0.0 : parse(text.substr(0, length));
}

std::optional<int> keep_alive_target(std::string_view text) {
    double delay = leading_value(text);
    if (!(delay >= 1 && delay <= double(kMaxKeepAliveCounter) + 1) || delay != std::floor(delay))
        return std::nullopt;
    return int(delay) - 1;
}

}  // namespace vask
