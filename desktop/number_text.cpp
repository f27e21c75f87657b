#include "desktop/number_text.h"

#include <charconv>
#include <cmath>

namespace vask {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view skip_leading_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

// The length of the longest prefix of the form [+-]digits[.digits][e[+-]digits]
// (the mantissa needs a digit on one side of its point at least); 0 for none.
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

// A number of the form above; from_chars takes no leading '+'. Too large a
// number is infinite, as it is too large for any range.
double parse(std::string_view number) {
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) return number.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    return value;
}

}  // namespace

double leading_number(std::string_view text) {
    text = skip_leading_blanks(text);
    const std::size_t length = number_prefix(text);
    return length == 0 ? 0.0 : parse(text.substr(0, length));
}

std::optional<double> numeric_value(std::string_view text) {
    text = skip_leading_blanks(text);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    const std::size_t length = number_prefix(text);
    if (length == 0 || length != text.size()) return std::nullopt;
    return parse(text);
}

bool is_number_in_range(std::string_view text, double min, double max) {
    const std::optional<double> value = numeric_value(text);
    return value && *value >= min && *value <= max;
}

}  // namespace vask
