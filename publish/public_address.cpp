// The public address: with "Publish Public Address" checked, the address a
// STUN server sees is published and shown in place of the local one; with
// it clear, a private local address about to be published gets a note. When
// STUN does not answer, the router holding the chat port tells its outside
// address instead.
#include "desktop/controls.h"
#include "net/address_scope.h"
#include "publish/publisher.h"

namespace vask {

namespace {
constexpr int kLogPanel = 3;
}  // namespace

void Publisher::connect_public_address() {
    // A cleared box forgets the last answer: checked again, it is asked anew.
    c_.vaskchkPublicIP->on_click = [this] {
        if (c_.vaskchkPublicIP->checked()) return;
        public_address_.reset();
        if (router_) router_->public_address_seen("");
    };
}

std::string Publisher::published_address() const {
    if (c_.vaskchkPublicIP->checked() && public_address_) return *public_address_;
    return local_address();
}

void Publisher::say_after_action(std::string text) { after_action_ = std::move(text); }

void Publisher::show_after_action() {
    if (after_action_.empty()) return;
    shell_.set_status_panel(kLogPanel, after_action_);
    after_action_.clear();
}

void Publisher::start_public_address_query() {
    if (!c_.vaskchkPublicIP->checked()) return;
    stun_.start(stun_server_, [this](const net::StunResult& result) { public_address_answered(result); });
}

void Publisher::wait_for_public_address() {
    if (!stun_.running()) return;
    // The query ends by itself within its time; the bound only guards the wait.
    loop_.wait_until([this] { return !stun_.running(); }, net::StunClient::kLimits.total_ms + 1000);
    if (!stun_.running()) return;
    stun_.cancel();
    net::StunResult abandoned;
    abandoned.error = "No answer from the STUN server";
    public_address_answered(abandoned);
}

void Publisher::public_address_answered(const net::StunResult& result) {
    if (router_) router_->public_address_seen(result.answered ? result.address : "");
    if (result.answered) {
        public_address_ = result.address;
        return;
    }
    // The router holding the chat port knows its outside address.
    if (const std::string router = router_ ? router_->router_outside_address() : ""; !router.empty()) {
        public_address_ = router;
        return;
    }
    public_address_.reset();  // an older answer may be stale
    say_after_action("Public address unknown: " + result.error);
}

void Publisher::note_private_address(const std::string& address) {
    if (c_.vaskchkPublicIP->checked() || private_note_given_) return;
    if (!net::is_private_scope(net::ipv4_scope(address))) return;
    private_note_given_ = true;
    say_after_action("Note: " + address +
                     " is a private address; friends outside your network cannot reach it");
}

}  // namespace vask
