// "TimeServer.txt" as any file could hold it: the reader keeps addresses and
// names in pairs, never puts a line end into either, and never reads past
// its bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alive/time_server_list.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto entries = vask::parse_time_server_list(bytes);
    // Two lines an entry, each ended by at least one byte but the last.
    FUZZ_CHECK(entries.size() <= size / 2 + 1);
    for (const vask::TimeServerEntry& entry : entries) {
        FUZZ_CHECK(entry.address.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(entry.name.find_first_of("\r\n") == std::string::npos);
    }
    return 0;
}
