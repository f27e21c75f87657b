#pragma once
// What the chat's port mapping tells the publisher, and back: the router's
// outside address stands in for the public address when the STUN server does
// not answer, and the address STUN saw goes on the router line, which names
// the router's own when the two differ (a second router in front of it).
#include <string>

namespace vask {

class RouterAddress {
public:
    virtual ~RouterAddress() = default;
    // The outside address the router reported for the mapping it holds now;
    // "" when none is held or the router did not say.
    virtual std::string router_outside_address() const = 0;
    // The address the STUN server saw at the last query; "" when it did not
    // answer or "Publish Public Address" was cleared.
    virtual void public_address_seen(const std::string& address) = 0;
};

}  // namespace vask
