#pragma once
// Unpredictable bytes for the identifiers of UDP requests (the SNTP transmit
// value, a STUN transaction id): from the kernel's generator (getrandom).
#include <cstddef>
#include <cstdint>

namespace vask::net {

void random_bytes(void* out, std::size_t size);
std::uint64_t random_u64();

}  // namespace vask::net
