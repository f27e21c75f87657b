#pragma once
// Reading the keep-alive delay box ("Minute Interval").
#include <optional>
#include <string_view>

#include "desktop/number_text.h"

namespace vask {

// The delays the box accepts: 1 to 240 minutes.
inline constexpr double kMinKeepAliveDelay = 1;
inline constexpr double kMaxKeepAliveDelay = 240;
// The counter is a 16-bit signed number: it never passes this.
inline constexpr int kMaxKeepAliveCounter = 32767;

// The delay box's rule: a number from 1 to 240, fractions included.
bool keep_alive_delay_accepted(std::string_view text);

// The counter value at which the tick queries: the delay minus 1. Nothing
// when no query can follow: an empty box, a delay that is not a whole
// number, or one the counter can never reach (below 1, above 32768).
std::optional<int> keep_alive_target(std::string_view text);

}  // namespace vask
