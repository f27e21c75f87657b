#include "net/web_address.h"

#include <cctype>

namespace vask {

namespace {

constexpr std::string_view kHttps = "https://";

bool is_alpha(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Bytes a request line cannot carry as they are.
std::string percent_encoded(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        const auto byte = static_cast<unsigned char>(ch);
        // Space, control bytes, DEL and every byte above ASCII become "%" and two uppercase hex
        // digits, so "a b" becomes "a%20b"; an existing "%" passes unchanged, so "%20" stays
        // "%20".
        if (byte <= 0x20 || byte >= 0x7f) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        } else {
            out += ch;
        }
    }
    return out;
}

// RFC 3986, 5.2.4.
std::string without_dot_segments(std::string_view path) {
    // Each pass removes a prefix of input and, in the last branch, moves one segment to output, so
    // the loop always shrinks input and ends.
    std::string input(path), output;
    while (!input.empty()) {
        if (input.starts_with("../")) input.erase(0, 3);
        else if (input.starts_with("./")) input.erase(0, 2);
        else if (input.starts_with("/./")) input.erase(0, 2);
        else if (input == "/.") input = "/";
        else if (input.starts_with("/../") || input == "/..") {
            // "/../x" leaves "/x" and a bare "/.." leaves "/"; then the last output segment is
            // dropped with its slash, so output "/a/b" becomes "/a".
            input = input.size() == 3 ? "/" : input.substr(3);
            const std::size_t cut = output.rfind('/');
            output.erase(cut == std::string::npos ? 0 : cut);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // Moves the first segment, with its leading slash, up to the next slash: input "/a/b"
            // adds "/a" to output and leaves "/b".
            const std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

// A reference split at its query or fragment: the path, and the rest.
std::pair<std::string_view, std::string_view> split_path(std::string_view reference) {
    const std::size_t end = reference.find_first_of("?#");
    if (end == std::string_view::npos) return {reference, {}};
    return {reference.substr(0, end), reference.substr(end)};
}

}  // namespace

bool is_https_address(std::string_view address) {
    if (address.size() < kHttps.size()) return false;
    for (std::size_t i = 0; i < kHttps.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != kHttps[i]) return false;
    return true;
}

std::string HttpsTarget::host_header() const {
    return port == kDefaultPort ? host : host + ":" + std::to_string(port);
}

HttpsAddressProblem parse_https_address(std::string_view address, HttpsTarget& target) {
    // Reset first, so a failed parse leaves the target empty rather than half filled.
    target = HttpsTarget{};
    if (!is_https_address(address)) return HttpsAddressProblem::no_host;
    const std::string_view rest = address.substr(kHttps.size());
    const std::size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    const std::string_view after =
        authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    // The last "@" ends any user part, so "u@x@host" leaves "host".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);

    std::string_view host = authority, port_text;
    bool has_port = false;
    // A bracketed IPv6 literal keeps its colons; without a closing bracket the whole authority
    // stays the host.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close != std::string_view::npos) {
            host = authority.substr(0, close + 1);
            const std::string_view tail = authority.substr(close + 1);
            if (!tail.empty()) {
                // Anything after "]" other than ":" is a bad port, as in "[::1]x".
                if (tail[0] != ':') return HttpsAddressProblem::bad_port;
                has_port = true;
                port_text = tail.substr(1);
            }
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        has_port = true;
        port_text = authority.substr(colon + 1);
    }
    if (host.empty()) return HttpsAddressProblem::no_host;
    int port = HttpsTarget::kDefaultPort;
    // "host:" with no digits keeps 443.
    if (has_port && !port_text.empty()) {
        // At most five digits are read, so the sum cannot overflow; "99999" passes this length
        // check and fails the range check below.
        if (port_text.size() > 5) return HttpsAddressProblem::bad_port;
        port = 0;
        for (char ch : port_text) {
            if (!is_digit(ch)) return HttpsAddressProblem::bad_port;
            port = port * 10 + (ch - '0');
        }
        if (port < 1 || port > 65535) return HttpsAddressProblem::bad_port;
    }

    // The query stays in the request and only the fragment is cut: after "?q#f" gives "?q", and
    // the path becomes "/?q".
    std::string_view path = after.substr(0, after.find('#'));
    std::string request_path;
    if (path.empty() || path[0] != '/') request_path = "/";
    request_path += path;
    target.host = std::string(host);
    target.port = port;
    target.path = percent_encoded(request_path);
    return HttpsAddressProblem::none;
}

std::string resolve_location(std::string_view current, std::string_view location) {
    while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) location.remove_prefix(1);
    while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) location.remove_suffix(1);
    if (location.empty()) return {};
    // An absolute address: a scheme, then ":".
    if (is_alpha(location[0])) {
        std::size_t i = 1;
        while (i < location.size() && (is_alpha(location[i]) || is_digit(location[i]) || location[i] == '+' ||
                                       location[i] == '-' || location[i] == '.'))
            ++i;
        if (i < location.size() && location[i] == ':') return std::string(location);
    }

    const std::size_t scheme_end = current.find("://");
    // A current address without "://" is taken whole as host and path under the "https" scheme.
    const std::string_view scheme = scheme_end == std::string_view::npos ? "https" : current.substr(0, scheme_end);
    const std::string_view rest =
        scheme_end == std::string_view::npos ? current : current.substr(scheme_end + 3);
    const std::size_t authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    const std::string_view tail =
        authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    const auto [base_path, base_rest] = split_path(tail);
    const std::string_view base_query = base_rest.substr(0, base_rest.find('#'));
    const std::string origin = std::string(scheme) + "://" + std::string(authority);

    if (location.starts_with("//")) return std::string(scheme) + ":" + std::string(location);
    // A query alone keeps the current path and replaces the query; a fragment alone keeps both.
    if (location[0] == '?') return origin + (base_path.empty() ? "/" : std::string(base_path)) + std::string(location);
    if (location[0] == '#')
        return origin + (base_path.empty() ? "/" : std::string(base_path)) + std::string(base_query) +
               std::string(location);
    const auto [path, query] = split_path(location);
    std::string merged;
    if (path.starts_with('/')) {
        merged = std::string(path);
    } else {
        // With base "/a/b.html", "c.html" merges to "/a/c.html" and "../d" to "/a/../d", which dot
        // removal turns into "/d".
        const std::size_t slash = base_path.rfind('/');
        merged = (slash == std::string_view::npos ? "/" : std::string(base_path.substr(0, slash + 1))) +
                 std::string(path);
    }
    std::string clean = without_dot_segments(merged);
    // Ensures the rebuilt address still has a slash between the authority and the path.
    if (clean.empty() || clean[0] != '/') clean.insert(0, "/");
    return origin + clean + std::string(query);
}

}  // namespace vask
