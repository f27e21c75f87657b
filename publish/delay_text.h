#pragma once
// Reading the connection delay typed on the "Vask" page.
#include <optional>
#include <string_view>

#include "desktop/number_text.h"

namespace vask {

// The delay in whole seconds (halves to the even neighbour), or nothing when
// the text is empty or the delay lies outside min..max.
std::optional<int> delay_seconds(std::string_view text, int min, int max);

}  // namespace vask
