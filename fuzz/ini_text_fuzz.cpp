// The settings file's text, whatever the file holds: a write of a key reads
// back as written, leaves what another key reads as it was, and writing the
// same again changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/ini_text.h"
#include "fuzz/fuzz_check.h"

namespace {

bool same_key(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string key = input.ConsumeRandomLengthString(40);
    const std::string other = input.ConsumeRandomLengthString(40);
    const std::string value = input.ConsumeRandomLengthString(300);
    const std::string content = input.ConsumeRemainingBytesAsString();

    const auto other_before = vask::ini_read_value(content, other);
    vask::ini_read_value(content, key);
    if (!vask::ini_storable_key(key)) {
        FUZZ_CHECK(!vask::ini_read_value(content, key));  // such a key always reads as absent
        return 0;
    }
    const std::string written = vask::ini_write_value(content, key, value);
    const auto read_back = vask::ini_read_value(written, key);
    FUZZ_CHECK(read_back && *read_back == value);
    if (!same_key(key, other)) FUZZ_CHECK(vask::ini_read_value(written, other) == other_before);
    FUZZ_CHECK(vask::ini_write_value(written, key, value) == written);
    return 0;
}
