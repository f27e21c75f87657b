/*
 * Turns texts into IPv4 addresses and ports: dotted addresses through inet_pton and inet_ntop,
 * names through a hosts file, service names through getservbyname_r, and an address with a port
 * into the FTP PORT argument. resolve_at_once tries the dotted form first, then the hosts file,
 * and returns ENOENT to hand other names on to the system resolver.
 */
#include "net/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "net/hosts_file.h"

namespace vask::net {

bool parse_dotted(const std::string& text, std::uint32_t& address) {
    // inet_pton takes exactly the four-part decimal form, unlike inet_aton,
    // which would also read "127.1" or hexadecimal parts.
    in_addr parsed{};
    if (text.empty() || ::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    address = parsed.s_addr;
    return true;
}

std::string format_dotted(std::uint32_t address) {
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

namespace {

bool lookup_hosts_file(const std::string& path, const std::string& host, std::uint32_t& address) {
    std::vector<HostsEntry> entries;
    // A hosts file that cannot be read counts as not found, so the name goes on to the resolver.
    if (read_hosts_file(path, entries) != 0) return false;
    for (const auto& entry : entries) {
        std::uint32_t candidate = 0;
        if (!parse_dotted(entry.address, candidate)) continue;  // IPv6 lines and typos
        for (const auto& name : entry.names)
            if (::strcasecmp(name.c_str(), host.c_str()) == 0) {
                address = candidate;
                return true;
            }
    }
    return false;
}

}  // namespace

int resolve_at_once(const std::string& host, const std::string& hosts_file, std::uint32_t& address) {
    // A NUL inside the text would cut the name short at c_str.
    if (host.empty() || host.find('\0') != std::string::npos) return EINVAL;
    if (parse_dotted(host, address)) return 0;
    if (!hosts_file.empty() && lookup_hosts_file(hosts_file, host, address)) return 0;
    return ENOENT;
}

int parse_service(const std::string& text, int& port) {
    if (text.empty()) return EINVAL;
    bool digits = true;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        long value = 0;
        for (char c : text) {
            value = value * 10 + (c - '0');
            // Checked after each digit, so a long string of digits is refused before the value can
            // overflow.
            if (value > 65535) return EINVAL;
        }
        // "0" and "000" are refused: port 0 is not a valid answer here.
        if (value < 1) return EINVAL;
        port = int(value);
        return 0;
    }
    servent entry{};
    servent* found = nullptr;
    char scratch[1024];
    if (::getservbyname_r(text.c_str(), "tcp", &entry, scratch, sizeof scratch, &found) != 0 ||
        !found)
        return EINVAL;
    // s_port is stored in network byte order.
    port = ntohs(static_cast<std::uint16_t>(found->s_port));
    return port >= 1 ? 0 : EINVAL;
}

std::string format_data_port(std::uint32_t address, int port) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);  // network order
    std::string text;
    for (int i = 0; i < 4; ++i) text += std::to_string(bytes[i]) + ",";
    text += std::to_string((port >> 8) & 0xff) + "," + std::to_string(port & 0xff);
    return text;
}

}  // namespace vask::net
