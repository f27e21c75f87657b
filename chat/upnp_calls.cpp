// UPnP-IGD through libminiupnpc. Every function of the library blocks (the
// discovery waits for SSDP answers, each command is an HTTP request), so
// these run on the port mapper's worker thread only.
#include "chat/upnp_calls.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <string>

namespace vask {

namespace {

// The description the router lists beside each mapping this code adds.
constexpr const char* kDescription = "Vask chat";

class LibraryUpnpCalls : public UpnpCalls {
public:
    // Blocks for about delay_ms while devices answer.
    UpnpGateway discover(int delay_ms) override {
        UpnpGateway gateway;
        int error = 0;
        UPNPDev* devices = upnpDiscover(delay_ms, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        if (!devices) {
            // An empty list with a success code means nobody answered; any other code is reported
            // with its number.
            gateway.error = error == UPNPDISCOVER_SUCCESS ? "no UPnP device answered"
                                                         : "UPnP discovery failed (" + std::to_string(error) + ")";
            return gateway;
        }
        UPNPUrls urls{};
        IGDdatas data{};
        char lan[64] = {0};
#if MINIUPNPC_API_VERSION >= 18
        // 1 connected, 2 a reserved outside address, 3 not connected, 4 not an IGD.
        char wan[64] = {0};
        // The return value picks the kind of gateway found, in the order the comment above lists,
        // with 0 meaning none.
        const int valid = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan, wan, sizeof wan);
        static constexpr UpnpGateway::Found kFound[] = {
            UpnpGateway::Found::none,          UpnpGateway::Found::connected, UpnpGateway::Found::reserved,
            UpnpGateway::Found::not_connected, UpnpGateway::Found::not_igd};
#else
        // 1 connected, 2 not connected (a private outside address counts as
        // that too), 3 not an IGD.
        const int valid = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
        static constexpr UpnpGateway::Found kFound[] = {UpnpGateway::Found::none, UpnpGateway::Found::connected,
                                                        UpnpGateway::Found::not_connected,
                                                        UpnpGateway::Found::not_igd};
#endif
        freeUPNPDevlist(devices);
        // A return value outside the table counts as none, so the table is never indexed out of
        // range.
        gateway.found = valid >= 0 && valid < int(std::size(kFound)) ? kFound[valid] : UpnpGateway::Found::none;
        // URLs and data are read only when something was found, and freed right after their
        // strings are copied.
        if (valid != 0) {
            if (urls.controlURL) gateway.control_url = urls.controlURL;
            gateway.service_type = data.first.servicetype;
            gateway.lan_address = lan;
            FreeUPNPUrls(&urls);
        }
        if (!gateway.usable()) {
            // The not-IGD case gets its own text; every other unusable result shares one.
            gateway.error = gateway.found == UpnpGateway::Found::not_igd ? "no Internet gateway among the UPnP devices"
                                                                          : "no UPnP gateway found";
            return gateway;
        }
        char external[40] = {0};
        // A failed query leaves external_address empty, which the label treats as not known.
        if (UPNP_GetExternalIPAddress(gateway.control_url.c_str(), gateway.service_type.c_str(), external) ==
            UPNPCOMMAND_SUCCESS)
            gateway.external_address = external;
        return gateway;
    }

    int add_port_mapping(const UpnpGateway& gateway, int external_port, int internal_port,
                         int lease_seconds) override {
        const std::string external = std::to_string(external_port);
        const std::string internal = std::to_string(internal_port);
        const std::string lease = std::to_string(lease_seconds);
        // Maps TCP to the LAN address the discovery reported and returns the library's result
        // code. PortMapper treats any non-zero code as an error.
        return UPNP_AddPortMapping(gateway.control_url.c_str(), gateway.service_type.c_str(), external.c_str(),
                                   internal.c_str(), gateway.lan_address.c_str(), kDescription, "TCP", nullptr,
                                   lease.c_str());
    }

    int delete_port_mapping(const UpnpGateway& gateway, int external_port) override {
        const std::string external = std::to_string(external_port);
        // PortMapper ignores this result code; a delete counts as done once the call returns.
        return UPNP_DeletePortMapping(gateway.control_url.c_str(), gateway.service_type.c_str(), external.c_str(),
                                      "TCP", nullptr);
    }
};

}  // namespace

// Each call makes a new instance; PortMapper keeps the one it gets.
std::shared_ptr<UpnpCalls> library_upnp_calls() { return std::make_shared<LibraryUpnpCalls>(); }

std::string upnp_error_text(int code) {
    const char* words = strupnperror(code);
    // Codes the library has no words for read as "error N".
    return words ? std::to_string(code) + " " + words : "error " + std::to_string(code);
}

}  // namespace vask
