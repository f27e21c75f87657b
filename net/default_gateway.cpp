/*
 * Finds the IPv4 default gateway in the text of /proc/net/route. Each line after the header is
 * split on blanks and its hex and decimal columns are parsed. Only routes that are up, carry the
 * gateway flag, and have a zero destination and mask are kept; the lowest metric wins.
 * default_gateway reads the file into a bounded buffer and hands it to the same parser.
 */
#include "net/default_gateway.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace vask::net {

namespace {

constexpr unsigned kRouteUp = 0x1;       // RTF_UP
constexpr unsigned kRouteGateway = 0x2;  // RTF_GATEWAY
// This is the cap on bytes read from the route table (1 MiB); a longer file is cut at that bound.
constexpr std::size_t kMaxTableBytes = 1 << 20;

// Splits on runs of spaces or tabs, so leading, trailing and repeated blanks give no empty fields.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (end > at) fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

// A field of hex digits only (the table's addresses, flags), or false.
bool hex_field(std::string_view text, std::uint32_t& value) {
    // More than eight hex digits cannot fit 32 bits. The end pointer must also reach the text's
    // end, so a field such as "0x1" or "12G" fails.
    if (text.empty() || text.size() > 8) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

bool decimal_field(std::string_view text, std::uint32_t& value) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::uint32_t default_gateway_in_route_table(std::string_view table) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT,
    // the addresses as the kernel keeps them (network byte order) in hex.
    std::uint32_t best = 0;
    std::uint32_t best_metric = std::numeric_limits<std::uint32_t>::max();
    bool found = false;
    bool header = true;
    while (!table.empty()) {
        std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        // A last line without a newline is still taken, because the whole rest is consumed.
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        if (header) {  // the column names
            header = false;
            continue;
        }
        std::vector<std::string_view> f = fields_of(line);
        // Eight fields reach the Mask column at index 7, so shorter lines are skipped. Any line
        // whose numbers do not parse is skipped as well.
        if (f.size() < 8) continue;
        std::uint32_t destination = 0, gateway = 0, flags = 0, metric = 0, mask = 0;
        if (!hex_field(f[1], destination) || !hex_field(f[2], gateway) || !hex_field(f[3], flags) ||
            !decimal_field(f[6], metric) || !hex_field(f[7], mask))
            continue;
        if (destination != 0 || mask != 0 || gateway == 0) continue;
        if ((flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway)) continue;
        // Strict less-than keeps the first of equal metrics. Metrics 100 then 100 keep the first
        // line's gateway; 600 then 100 take the second.
        if (!found || metric < best_metric) {
            best = gateway;
            best_metric = metric;
            found = true;
        }
    }
    return best;
}

std::uint32_t default_gateway() {
    std::ifstream file("/proc/net/route", std::ios::binary);
    if (!file) return 0;
    std::string text(kMaxTableBytes, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    // gcount is the number of bytes actually read, so a file shorter than the buffer is trimmed to
    // its real size.
    text.resize(std::size_t(file.gcount()));
    return default_gateway_in_route_table(text);
}

}  // namespace vask::net
