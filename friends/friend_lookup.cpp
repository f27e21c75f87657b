#include "friends/friend_lookup.h"

namespace vask {

FriendLookup::FriendLookup(const SubsystemServices& services, KeluPageControls& controls, ChatOpener&)
    : keluSocket1(services.loop), c_(controls) {}

void FriendLookup::cancel_friend_store() {
    // The blinking frame and its restoration arrive with the friends list.
    StoreMode = false;
    c_.keluTimer1->set_enabled(false);
}

void FriendLookup::tab_selected(Tab tab) {
    if (tab == Tab::Kelu) cancel_friend_store();
    else unload();
}

void FriendLookup::unload() {
    if (keluSocket1.connected()) keluSocket1.disconnect();
}

}  // namespace vask
