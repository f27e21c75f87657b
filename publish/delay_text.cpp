#include "publish/delay_text.h"

#include <cmath>

#include "desktop/trim.h"

namespace vask {

std::optional<int> delay_seconds(std::string_view text, int min, int max) {
    if (trim_blanks(text).empty()) return std::nullopt;
    double value = std::nearbyint(leading_number(text));  // the default rounding: halves to even
    if (!(value >= min && value <= max)) return std::nullopt;
    return int(value);
}

}  // namespace vask
