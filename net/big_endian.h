#pragma once
// Reading and writing the big-endian (network order) numbers of the UDP
// protocols' packets. The caller checks the length first: these index
// without bounds checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vask::net {

inline std::uint8_t byte_at(std::string_view d, std::size_t at) { return static_cast<std::uint8_t>(d[at]); }

inline std::uint16_t be16(std::string_view d, std::size_t at) {
    return std::uint16_t(byte_at(d, at) << 8 | byte_at(d, at + 1));
}

inline std::uint32_t be32(std::string_view d, std::size_t at) {
    return std::uint32_t(be16(d, at)) << 16 | be16(d, at + 2);
}

inline void put16(std::string& d, std::size_t at, std::uint16_t value) {
    d[at] = char(value >> 8);
    d[at + 1] = char(value);
}

inline void put32(std::string& d, std::size_t at, std::uint32_t value) {
    put16(d, at, std::uint16_t(value >> 16));
    put16(d, at + 2, std::uint16_t(value));
}

}  // namespace vask::net
