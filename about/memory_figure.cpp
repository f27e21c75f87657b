/*
 * Formats bytes as whole KiB, rounded down (1023 bytes give "0K"), grouped and suffixed "K".
 */
#include "about/memory_figure.h"

#include "desktop/user_number_format.h"

namespace vask {

std::string memory_figure_text(std::uint64_t bytes, const std::string& thousands_separator) {
    return group_thousands(bytes / 1024, thousands_separator) + "K";
}

}  // namespace vask
