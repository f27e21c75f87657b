#pragma once
// Text without blanks at either end, as typed text is read.
#include <string>
#include <string_view>

namespace vask {

// Without spaces and tabs at either end.
std::string trim_blanks(std::string_view text);
// Without spaces at either end; tabs stay (addresses, colours and marker
// values are trimmed of spaces only).
std::string trim_spaces(std::string_view text);

}  // namespace vask
