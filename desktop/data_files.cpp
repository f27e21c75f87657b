#include "desktop/data_files.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace vask {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

fs::path program_folder() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

}  // namespace

std::string find_data_file(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || is_file(name)) return name;
    const fs::path installed = program_folder() / ".." / "share" / "vask" / name;
    if (!program_folder().empty() && is_file(installed)) return installed.lexically_normal().string();
#ifdef VASK_RESOURCE_DIR
    const fs::path built_in = fs::path(VASK_RESOURCE_DIR) / name;
    if (is_file(built_in)) return built_in.string();
#endif
    return name;
}

}  // namespace vask
