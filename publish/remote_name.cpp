/*
 * Builds the name an upload stores a page under: the remote path, one slash, then the local file's
 * last path component.
 */
#include "publish/remote_name.h"

namespace vask {

std::string_view file_base_name(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string upload_remote_name(std::string_view remote_path, std::string_view local_file) {
    // An empty remote path still gets the slash, so the name becomes "/page.htm".
    std::string name(remote_path);
    name += '/';
    name += file_base_name(local_file);
    return name;
}

}  // namespace vask
