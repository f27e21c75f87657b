#pragma once
// A temporary folder for one test, removed with everything in it.
#include <filesystem>
#include <string>

namespace vask::test {

// A new empty folder under the system's temporary folder, named
// prefix-XXXXXX; the caller removes it. Throws when it cannot be made.
std::filesystem::path make_temp_dir(const std::string& prefix);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace vask::test
