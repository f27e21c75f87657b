#pragma once
// The text of the help view, read from "readme.txt" as the file has it.
//
// The file is looked for as every data file is (desktop/data_files.h): the
// current folder, then the installed share/vask. A file that is missing or
// cannot be read gives a short explanation instead of an empty view; an empty
// file gives an empty view. Text that is valid UTF-8 is shown as it is,
// anything else is read as Windows-1252. A file longer than the help box
// holds (kHelpTextLimit bytes) is cut at the last line end before the limit,
// and a note says so.
#include <cstddef>
#include <string>

namespace vask {

inline constexpr std::size_t kHelpTextLimit = 64 * 1024;

inline constexpr char kHelpFileName[] = "readme.txt";

// The help text from the file at path (as find_data_file gives it).
std::string help_text_from(const std::string& path);

// The help text from readme.txt, wherever it is found.
std::string load_help_text();

}  // namespace vask
