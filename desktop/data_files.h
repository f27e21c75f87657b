#pragma once
// Where the program finds the files it reads by a bare name ("TimeServer.txt",
// "readme.txt", "vask.wav", "HOSTS.SAM"): the current folder first, as a user
// who keeps them beside their page expects; then the files installed with the
// program (share/vask beside its bin folder); then the source tree's
// resources folder of a build that was not installed.
#include <filesystem>
#include <string>
#include <vector>

namespace vask {

// The path to open for name: name itself when it exists in the current folder
// or is a path of its own (with a "/"), else the first installed or built-in
// copy, else name unchanged (opening it then fails as a missing file does).
std::string find_data_file(const std::string& name);

// The same for a program that lives in program_folder (its bin folder).
std::string find_data_file(const std::string& name, const std::filesystem::path& program_folder);

// The folders looked in, in order, for a message that says where a file was
// not found: the current folder, the installed share/vask, the source tree's
// resources (those that exist, after the current folder).
std::vector<std::string> data_folders();

}  // namespace vask
