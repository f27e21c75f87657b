#pragma once
// The memory figure of the "About" page: the total physical memory in KiB,
// digits grouped by thousands with the user's separator, then "K"
// (16777216 bytes with "," give "16,384K"). The count is 64 bits wide, so
// machines of 2 GiB and more show their real size.
#include <cstdint>
#include <string>

namespace vask {

std::string memory_figure_text(std::uint64_t bytes, const std::string& thousands_separator);

}  // namespace vask
