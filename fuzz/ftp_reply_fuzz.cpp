// The FTP reply reader over whatever a server sends: the same reply whatever
// pieces the bytes come in, lines within their bound, nothing taken past the
// line that completes the reply; and the line rules and the port of a passive
// mode reply on any line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/ansi_text.h"
#include "fuzz/fuzz_check.h"
#include "publish/ftp_reply.h"

namespace {

struct Outcome {
    vask::FtpReplyReader::Progress state;
    int code;
    std::string line;
    std::vector<std::string> logged;
    std::size_t used;
    bool operator==(const Outcome&) const = default;
};

Outcome read(std::string_view bytes, std::size_t chunk, int max_lines, int max_bytes) {
    vask::FtpReplyReader reader(max_lines, max_bytes);
    Outcome outcome{};
    while (outcome.used < bytes.size() && !reader.ended()) {
        const std::string_view piece = bytes.substr(outcome.used, chunk);
        std::size_t used = 0;
        const auto progress = reader.feed(piece, used);
        FUZZ_CHECK(used <= piece.size());
        FUZZ_CHECK(used > 0 || reader.ended());
        if (progress == vask::FtpReplyReader::Progress::continuation) outcome.logged.push_back(reader.line());
        FUZZ_CHECK(reader.line().size() <= vask::kFtpMaxLineLength);
        FUZZ_CHECK(reader.line().find('\n') == std::string::npos);
        outcome.used += used;
    }
    outcome.state = reader.state();
    outcome.code = reader.code();
    outcome.line = reader.line();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int max_lines = input.ConsumeIntegralInRange(1, 40);
    const int max_bytes = input.ConsumeIntegralInRange(1, 4096);
    const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(1, 300);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const Outcome whole = read(bytes, bytes.size() + 1, max_lines, max_bytes);
    FUZZ_CHECK(read(bytes, chunk, max_lines, max_bytes) == whole);
    FUZZ_CHECK(read(bytes, 1, max_lines, max_bytes) == whole);
    if (whole.state == vask::FtpReplyReader::Progress::complete) {
        FUZZ_CHECK(whole.used > 0 && bytes[whole.used - 1] == '\n');
        FUZZ_CHECK(static_cast<int>(whole.used) <= max_bytes);
    }
    if (whole.state == vask::FtpReplyReader::Progress::more) FUZZ_CHECK(whole.used == bytes.size());

    // The line rules on the bytes as one line, and the text as the window shows it.
    vask::ftp_reply_code(bytes);
    vask::ftp_starts_multiline(bytes);
    const std::string text = vask::from_ansi(vask::ftp_reply_text(bytes));
    vask::ftp_directory_of(text);
    FUZZ_CHECK(vask::to_ansi(text) == vask::ftp_reply_text(bytes));

    // The port of a passive mode reply: 0 or a port there can be.
    const int extended = vask::ftp_extended_passive_port(bytes);
    FUZZ_CHECK(extended >= 0 && extended <= 65535);
    FUZZ_CHECK(extended == 0 || bytes.find('(') != std::string::npos);
    const int port = vask::ftp_passive_port(bytes);
    FUZZ_CHECK(port >= 0 && port <= 65535);
    FUZZ_CHECK(port == 0 || bytes.find(',') != std::string::npos);
    return 0;
}
