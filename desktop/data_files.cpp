/*
 * Resolves a bare data-file name to a path. It looks first in the current folder, then in
 * share/vask beside the program's own folder, then in the compile-time VASK_RESOURCE_DIR when the
 * build defines it. data_folders lists the same places so that a not-found message can name them.
 */
#include "desktop/data_files.h"

#include <system_error>

namespace vask {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
    // The error_code overload makes a missing or unreadable path answer false instead of throwing.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

fs::path program_folder() {
    std::error_code error;
    // On Linux this link names the running executable; if it can't be read, the path is empty, and
    // installed_folders then skips share/vask.
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

// The folders after the current one: share/vask beside the program's bin
// folder, then the source tree's resources.
std::vector<fs::path> installed_folders(const fs::path& program) {
    std::vector<fs::path> folders;
    if (!program.empty()) folders.push_back((program / ".." / "share" / "vask").lexically_normal());
#ifdef VASK_RESOURCE_DIR
    folders.push_back(fs::path(VASK_RESOURCE_DIR));
#endif
    return folders;
}

}  // namespace

std::string find_data_file(const std::string& name, const fs::path& program) {
    // Empty names, names with a slash, and names present in the current folder come back
    // unchanged.
    if (name.empty() || name.find('/') != std::string::npos || is_file(name)) return name;
    for (const fs::path& folder : installed_folders(program))
        if (is_file(folder / name)) return (folder / name).string();
    return name;
}

std::string find_data_file(const std::string& name) { return find_data_file(name, program_folder()); }

std::vector<std::string> data_folders() {
    std::vector<std::string> folders;
    std::error_code error;
    fs::path current = fs::current_path(error);
    // The current folder always comes first, and is "." when it cannot be read.
    folders.push_back(error ? std::string(".") : current.string());
    for (const fs::path& folder : installed_folders(program_folder()))
        if (is_folder(folder)) folders.push_back(folder.string());
    return folders;
}

}  // namespace vask
