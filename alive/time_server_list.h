#pragma once
// "TimeServer.txt": the time servers the "Alive" page offers. One value a
// line, in pairs: first the server's address (a host name or dotted
// address), then the name shown for it. Each line is taken whole, without
// splitting at commas or removing quotes; there is no header and no comment.
// The file is Windows-1252 text; lines end in CR LF (LF alone, or a lone CR,
// end a line too). An address whose name line is missing at the end of the
// file is left out, so addresses and names stay in pairs.
#include <string>
#include <string_view>
#include <vector>

namespace vask {

struct TimeServerEntry {
    std::string address;  // UTF-8
    std::string name;     // UTF-8
};

// The pairs of the file's bytes, in file order. Pure: it is fuzzed.
std::vector<TimeServerEntry> parse_time_server_list(std::string_view bytes);

// A file larger than this is read only this far (any sensible list is far
// smaller; this keeps a wrong file from filling memory).
inline constexpr std::size_t kMaxTimeServerFileBytes = 1 << 20;

}  // namespace vask
