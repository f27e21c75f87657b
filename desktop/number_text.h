#pragma once
// Numbers typed into boxes, read the way the program always read them: a
// decimal number with an optional sign, point and exponent ("12", " 7 ",
// "2.5", "-3", "1e2"); blanks (spaces, tabs) around it are allowed.
#include <optional>
#include <string_view>

namespace vask {

// The number at the start of the text: leading blanks skipped, reading stops
// at the first character that cannot belong to a number ("5 min" is 5); no
// leading number gives 0.
double leading_number(std::string_view text);

// The value of a text that is a number as a whole, blanks around it allowed;
// nothing for any other text, the empty one included.
std::optional<double> numeric_value(std::string_view text);

// Whether the text is a number as a whole, and one from min to max.
bool is_number_in_range(std::string_view text, double min, double max);

}  // namespace vask
