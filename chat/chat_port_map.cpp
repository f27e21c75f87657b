// "Open Port on Router": the check box that saves itself, the mapping of the
// listener's port that follows the listener, the line that tells how the
// router answered, and the router's outside address for the publisher.
#include "app/settings_loader.h"
#include "chat/chat_session.h"
#include "chat/port_map_label.h"

namespace vask {

void ChatSession::on_port_map_click() {
    settings_.WriteSetting("chatPortMap", check_box_text(c_.chatchkPortMap->value()));
    // Loading the stored value runs this too, before the listener starts: the
    // listener asks then.
    map_listener_port();
}

void ChatSession::map_listener_port() {
    if (c_.chatchkPortMap->checked() && listener_port_ > 0 && !closed_)
        port_mapper_.Map(listener_port_);
    else
        port_mapper_.Unmap();
}

void ChatSession::port_mapping_changed(const PortMapping& mapping) {
    c_.chatlblPortMap->set_caption(port_map_label(mapping, public_address_));
}

std::string ChatSession::router_outside_address() const {
    const PortMapping& mapping = port_mapper_.mapping();
    return mapping.state == PortMapping::State::held ? mapping.external_address : "";
}

void ChatSession::public_address_seen(const std::string& address) {
    if (address == public_address_) return;
    public_address_ = address;
    port_mapping_changed(port_mapper_.mapping());
}

}  // namespace vask
