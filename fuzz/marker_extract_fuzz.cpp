// The status page markers and the page address, over whatever a friend's
// server sends: a value is a piece of the text, without spaces at either
// end; host and path split the address after "//" without losing a byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "friends/marker_extract.h"
#include "fuzz/fuzz_check.h"

namespace {

void check_value(const std::string& big, const std::string& value, const std::string& end) {
    if (value.empty()) return;
    FUZZ_CHECK(big.find(value) != std::string::npos);
    FUZZ_CHECK(value.front() != ' ' && value.back() != ' ');
    if (end.size() == 1) FUZZ_CHECK(value.find(end) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string after = input.ConsumeRandomLengthString(24);
    const std::string begin = input.ConsumeRandomLengthString(4);
    const std::string end = input.ConsumeRandomLengthString(4);
    const std::string big = input.ConsumeRemainingBytesAsString();

    check_value(big, vask::Extract(big, after, "=", ">"), ">");
    check_value(big, vask::Extract(big, after, begin, end), end);
    FUZZ_CHECK(vask::upper_case_for_search(big).size() == big.size());

    // The text as an address.
    const std::string host = vask::ExtractHost(big);
    const std::string path = vask::ExtractPath(big);
    const std::size_t slashes = big.find("//");
    if (slashes == std::string::npos) {
        FUZZ_CHECK(host.empty() && path.empty());
    } else {
        FUZZ_CHECK(host.find('/') == std::string::npos);
        FUZZ_CHECK(path.empty() || path.front() == '/');
        FUZZ_CHECK(host + path == big.substr(slashes + 2));
    }
    return 0;
}
