// The Windows-1252 conversion both ways: every byte string comes back from
// UTF-8 unchanged; any text goes to one byte a character, and text the code
// page can hold comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/ansi_text.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The bytes as Windows-1252.
    const std::string utf8 = vask::from_ansi(bytes);
    FUZZ_CHECK(utf8.size() <= 3 * bytes.size());
    FUZZ_CHECK(vask::to_ansi(utf8) == bytes);

    // The bytes as UTF-8, well-formed or not.
    const std::string ansi = vask::to_ansi(bytes);
    FUZZ_CHECK(ansi.size() <= bytes.size());
    FUZZ_CHECK(vask::to_ansi(vask::from_ansi(ansi)) == ansi);
    std::size_t marks_before = 0, marks_after = 0;
    for (char c : bytes) marks_before += c == '?';
    for (char c : ansi) marks_after += c == '?';
    // No character was replaced: the text comes back as it was.
    if (marks_after == marks_before) FUZZ_CHECK(vask::from_ansi(ansi) == bytes);
    return 0;
}
