// The local address: whatever the socket layer reports for the FTP control
// socket. Connected, that is the local end of the connection; not connected,
// it is the address this host uses to reach the outside (host_ipv4_address).
#include "desktop/controls.h"
#include "net/host_address.h"
#include "publish/publisher.h"

namespace vask {

std::string Publisher::local_address() const {
    if (vaskSocket1.connected()) {
        std::string local = vaskSocket1.local_address();
        if (!local.empty()) return local;
    }
    return host_ipv4_address();
}

std::string Publisher::address_caption() const { return "Vask = " + published_address(); }

void Publisher::LoadHostsList() {
    vaskSocket1.set_hosts_file("HOSTS.SAM");
    for (std::string name = vaskSocket1.first_host_name(); !name.empty(); name = vaskSocket1.next_host_name())
        c_.vaskHostname->add_item(name);
    vaskSocket1.set_hosts_file("");
}

void Publisher::RefreshLocalAddress() {
    ActionScope action(*this);
    c_.vaskcmdRefreshIP->set_enabled(false);
    vaskSocket1.connect();  // with what it holds; the outcome does not matter
    vaskSocket1.disconnect();
    start_public_address_query();  // with "Publish Public Address" checked
    wait_for_public_address();
    shell_.show_address_caption(address_caption());
    c_.vaskcmdRefreshIP->set_enabled(true);
}

void Publisher::copy_address_to_clipboard() {
    desktop_.clipboard_clear();
    desktop_.clipboard_set_text(published_address());
}

}  // namespace vask
