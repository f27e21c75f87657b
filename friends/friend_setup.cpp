// The setup frame of the "Kelu" page, where a friend's address and button
// name are typed before they are stored.
#include "friends/friend_lookup.h"

namespace vask {

void FriendLookup::toggle_setup() {
    SetupMode = !SetupMode;
    c_.kelufraSetup->set_visible(SetupMode);
    c_.kelucmdSetup->set_caption(SetupMode ? "Hide Setup" : "Show Setup");
}

// After an address that cannot be used: the frame is shown so that it can
// be corrected and stored again.
void FriendLookup::restore_setup() {
    SetupMode = true;
    c_.kelufraSetup->set_visible(true);
    c_.kelucmdSetup->set_caption("Hide Setup");
    c_.kelutxtHostname->set_focus();
}

bool FriendLookup::confirm_lookup_in_setup_mode() {
    MessageBoxRequest question{"You are in Setup mode... Do you want to continue ?", "Vask...",
                               MessageButtons::YesNo, MessageIcon::Critical, 1};
    return desktop_.message_box(question) == MessageAnswer::Yes;
}

}  // namespace vask
