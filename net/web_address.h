#pragma once
// "https://" addresses of the web fetches: telling them apart, splitting one
// into what the connection and the request need, and resolving the Location
// of a redirect against the address that answered with it.
//
// Addresses with any other scheme are no business of this file: the fetches
// send them the bare request of old, host and path split as always.
#include <string>
#include <string_view>

namespace vask {

// Starts with "https://", letter case ignored.
bool is_https_address(std::string_view address);

struct HttpsTarget {
    static constexpr int kDefaultPort = 443;

    std::string host;  // a name or dotted address, without a port
    int port = kDefaultPort;
    // What the request names: from the first "/" after the host up to a
    // fragment ("#..."), "/" when there is none; blanks, control characters
    // and bytes beyond ASCII are percent-encoded.
    std::string path;

    // The Host header's value: the host, with ":" + port when not 443.
    std::string host_header() const;
};

enum class HttpsAddressProblem { none, no_host, bad_port };

// Splits an "https://" address: the host ends at the first "/", "?" or "#"
// after the scheme; a ":" and decimal digits after it name the port (1 to
// 65535; none written: 443). An IPv6 literal in brackets stays the host
// (which no IPv4 socket resolves).
HttpsAddressProblem parse_https_address(std::string_view address, HttpsTarget& target);

// The address a redirect's Location names, resolved against `current` (an
// "https://" address) as a browser would: an absolute address as it is, "//"
// the same scheme, "/" the same host, "?" the same path, anything else the
// current path's folder, with "." and ".." segments removed. "" when the
// Location is empty.
std::string resolve_location(std::string_view current, std::string_view location);

}  // namespace vask
