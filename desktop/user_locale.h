#pragma once
// The user's locale as the environment names it, for the texts the program
// writes the user's way (times, dates, numbers). Read from the environment,
// not from the process's own locale, which the desktop program keeps at "C"
// for numbers in files and on the network.
#include <string>

namespace vask {

// The locale name the C library would take for a category from "": LC_ALL,
// else the category's own variable ("LC_TIME", "LC_NUMERIC"), else LANG, else "C".
std::string environment_locale(const char* category_variable);

// Text in a locale's character set (its CODESET) as UTF-8; bytes that do not
// convert become "?".
std::string locale_text_to_utf8(const std::string& text, const std::string& codeset);

}  // namespace vask
