#include "net/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <random>

namespace vask::net {

void random_bytes(void* out, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t n = ::getrandom(bytes + filled, size - filled, 0);
        if (n > 0) {
            filled += std::size_t(n);
        } else if (n < 0 && errno != EINTR) {
            break;  // a kernel without getrandom: fall back below
        }
    }
    if (filled == size) return;
    // Not for keys, only for identifiers: a seeded generator will do.
    static std::mt19937_64 fallback(
        std::random_device{}() ^ std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (; filled < size; ++filled) bytes[filled] = static_cast<unsigned char>(fallback());
}

std::uint64_t random_u64() {
    std::uint64_t value = 0;
    random_bytes(&value, sizeof value);
    return value;
}

}  // namespace vask::net
