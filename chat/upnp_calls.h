#pragma once
// UPnP-IGD's blocking calls, each a whole step that can run on a worker
// thread: discovery of the router (SSDP, then its description and its
// outside address over HTTP), adding a TCP port mapping and deleting it.
// What a call learns is copied into plain values that can cross threads.
//
// The calls are an interface so that tests can put a router of their own in
// place of the library (one that is slow, refuses, or allows only permanent
// mappings); the program uses Debian's libminiupnpc (upnp_calls.cpp).
#include <memory>
#include <string>

namespace vask {

// The router found by discovery, and how to reach its WAN connection service.
struct UpnpGateway {
    enum class Found {
        none,           // no UPnP device answered, or none could be read
        not_igd,        // devices answered, none of them an Internet gateway
        connected,      // an Internet gateway whose outside link is up
        not_connected,  // one that says it is not connected, or (older library) has a private outside address
        reserved,       // one whose outside address is private or reserved
    };
    Found found = Found::none;
    std::string control_url;
    std::string service_type;
    std::string lan_address;       // this machine's address toward it: the mapping's internal client
    std::string external_address;  // its outside address, "" when it did not say
    std::string error;             // none, not_igd: what went wrong, for the user

    bool usable() const { return found != Found::none && found != Found::not_igd; }
};

class UpnpCalls {
public:
    virtual ~UpnpCalls() = default;
    // Discovery waiting at most delay_ms for devices, then the gateway's
    // description and outside address.
    virtual UpnpGateway discover(int delay_ms) = 0;
    // AddPortMapping for TCP external_port to lan_address:internal_port;
    // lease_seconds 0 asks for a permanent one. 0 on success, else the UPnP
    // error code (725: only permanent mappings) or the library's negative one.
    virtual int add_port_mapping(const UpnpGateway& gateway, int external_port, int internal_port,
                                 int lease_seconds) = 0;
    virtual int delete_port_mapping(const UpnpGateway& gateway, int external_port) = 0;
};

// UPnP's error code 725: the router keeps only permanent mappings.
inline constexpr int kUpnpOnlyPermanentLeases = 725;

// The calls through libminiupnpc; safe on any one thread at a time.
std::shared_ptr<UpnpCalls> library_upnp_calls();

// An error code of the calls in words: "718 ConflictInMappingEntry", ...
std::string upnp_error_text(int code);

}  // namespace vask
