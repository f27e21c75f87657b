// The head of an https answer, and the Location of a redirect, over whatever
// a server sends: the same head whatever pieces the bytes come in, never more
// than its bound, the body starting where the head ends; a Location resolved
// against an https address stays on that site unless it names another.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.h"
#include "net/http_response.h"
#include "net/web_address.h"

namespace {

struct Outcome {
    vask::HttpResponseHead::State state;
    int status;
    std::string location;
    std::optional<std::uint64_t> length;
    std::string body;  // the bytes after the head
    bool operator==(const Outcome&) const = default;
};

Outcome read(std::string_view bytes, std::size_t chunk) {
    vask::HttpResponseHead head;
    Outcome outcome{};
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::string_view piece = bytes.substr(at, chunk);
        if (head.state() != vask::HttpResponseHead::State::reading) {
            outcome.body += piece;
            continue;
        }
        const std::size_t used = head.feed(piece);
        FUZZ_CHECK(used <= piece.size());
        if (head.state() == vask::HttpResponseHead::State::no_head) outcome.body += head.body_prefix();
        outcome.body += piece.substr(used);
    }
    head.end();
    if (head.state() == vask::HttpResponseHead::State::no_head && outcome.body.empty())
        outcome.body = std::string(head.body_prefix());
    outcome.state = head.state();
    outcome.status = head.status();
    outcome.location = head.location();
    outcome.length = head.content_length();
    FUZZ_CHECK(outcome.status == 0 || (outcome.status >= 100 && outcome.status <= 999));
    FUZZ_CHECK(outcome.location.find('\n') == std::string::npos);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(1, 300);
    const std::string location = input.ConsumeRandomLengthString(200);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const Outcome whole = read(bytes, bytes.size() + 1);
    FUZZ_CHECK(read(bytes, chunk) == whole);
    FUZZ_CHECK(read(bytes, 1) == whole);
    if (whole.state == vask::HttpResponseHead::State::no_head) FUZZ_CHECK(whole.body == bytes);
    if (whole.state == vask::HttpResponseHead::State::complete)
        FUZZ_CHECK(bytes.size() - whole.body.size() <= vask::HttpResponseHead::kMaxHeadBytes);
    if (whole.state == vask::HttpResponseHead::State::too_long)
        FUZZ_CHECK(bytes.size() - whole.body.size() == vask::HttpResponseHead::kMaxHeadBytes);

    // A Location without a scheme of its own stays on the current site.
    const std::string current = "https://site.test:8443/a/b/page.htm?q";
    const std::string next = vask::resolve_location(current, location);
    const std::size_t first = location.find_first_not_of(" \t");
    if (first == std::string::npos) {
        FUZZ_CHECK(next.empty());
    } else if (location.compare(first, 2, "//") != 0 && location.find(':') == std::string::npos) {
        FUZZ_CHECK(next.rfind("https://site.test:8443/", 0) == 0);
        vask::HttpsTarget target;
        FUZZ_CHECK(vask::parse_https_address(next, target) == vask::HttpsAddressProblem::none);
        FUZZ_CHECK(target.host == "site.test" && target.port == 8443);
        FUZZ_CHECK(target.path.find_first_of(" \r\n") == std::string::npos);
    }
    return 0;
}
