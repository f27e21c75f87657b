// The hosts-file reader over any text: every entry has an address, no word
// holds a blank, a line end or a comment; and a dotted address that parses
// prints back as one that parses the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "net/hosts_file.h"
#include "net/resolve.h"

namespace {

bool plain_word(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '#') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t words = 0;
    for (const vask::net::HostsEntry& entry : vask::net::parse_hosts_text(text)) {
        FUZZ_CHECK(plain_word(entry.address));
        for (const std::string& name : entry.names) FUZZ_CHECK(plain_word(name));
        words += 1 + entry.names.size();

        std::uint32_t address = 0;
        if (vask::net::parse_dotted(entry.address, address)) {
            std::uint32_t again = 1;
            FUZZ_CHECK(vask::net::parse_dotted(vask::net::format_dotted(address), again));
            FUZZ_CHECK(again == address);
        }
    }
    FUZZ_CHECK(words <= size / 2 + 1);  // each word has at least one byte and one separator
    return 0;
}
