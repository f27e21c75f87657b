/*
 * Moves whole files to and from strings in binary mode, so bytes pass unchanged; a file that
 * cannot be read gives an empty string, while a failed write throws.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vask::test {

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // The stream state covers both the open and the write, so either failure throws.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vask::test
