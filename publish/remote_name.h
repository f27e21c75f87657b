#pragma once
// The remote name an upload stores the page under.
#include <string>
#include <string_view>

namespace vask {

// The last part of a file path: what follows its last "/" or "\" (a server
// on Windows takes either for a folder separator); the whole text when it
// has neither.
std::string_view file_base_name(std::string_view path);

// Remote Path + "/" + the base name of the page file: a folder given with
// the page file is where the page is written here, never a folder on the
// server, so "/tmp/x/page.htm" or "../../page.htm" uploads as "page.htm".
std::string upload_remote_name(std::string_view remote_path, std::string_view local_file);

}  // namespace vask
