#pragma once
// Numbers as the user writes them: the thousands separator of the LC_NUMERIC
// locale of the environment (LC_ALL, else LC_NUMERIC, else LANG; the C
// locale when none is set or the named one is not installed). It is read
// from the environment, not from the process's own locale: the desktop
// program keeps LC_NUMERIC at "C" for the numbers it writes to files and the
// network. The result is UTF-8 whatever the locale's character set.
#include <cstdint>
#include <string>

namespace vask {

// "," in en_US, "." in de_DE, "" in the C locale (which groups nothing).
std::string user_thousands_separator();
std::string thousands_separator_in_locale(const std::string& locale_name);

// The digits of value in groups of three from the right, joined by
// separator: 16384 with "," gives "16,384". No leading zeros; 0 is "0".
std::string group_thousands(std::uint64_t value, const std::string& separator);

}  // namespace vask
