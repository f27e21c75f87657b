/*
 * Makes uniquely named folders under the system's temporary folder, and TempDir removes its
 * folder, contents included, when it is destroyed.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vask::test {

std::filesystem::path make_temp_dir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp rewrites the six X's in the buffer itself, so pattern holds the created name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

TempDir::TempDir() : path_(make_temp_dir("vask-test")) {}

TempDir::~TempDir() {
    std::error_code ignored;
    // The owner's rights are added back first, so that removal still works if a test took them
    // away from the folder.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace vask::test
