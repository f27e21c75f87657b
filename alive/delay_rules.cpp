/*
 * Turns the delay box's text into its range check and into the tick's counter target.
 */
#include "alive/delay_rules.h"

#include <cmath>

namespace vask {

bool keep_alive_delay_accepted(std::string_view text) {
    return is_number_in_range(text, kMinKeepAliveDelay, kMaxKeepAliveDelay);
}

std::optional<int> keep_alive_target(std::string_view text) {
    double delay = leading_number(text);
    // The negated test also fails on NaN; "5" gives 4, while "2.5" gives nothing.
    if (!(delay >= 1 && delay <= double(kMaxKeepAliveCounter) + 1) || delay != std::floor(delay))
        return std::nullopt;
    return int(delay) - 1;
}

}  // namespace vask
