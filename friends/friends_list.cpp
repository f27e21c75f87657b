// The twelve friend buttons: looking a friend up, and store mode, in which
// the next button pressed takes the address and name of the setup frame.
#include "app/settings_keys.h"
#include "friends/friend_lookup.h"

namespace vask {

namespace {

// Caption colours of the friend frame, as 0x00BBGGRR.
constexpr int kBlack = 0x00000000;
constexpr int kLightGrey = 0x00C0C0C0;

constexpr const char* kFramedCaption = "Friends Online";

}  // namespace

void FriendLookup::friend_button_click(int slot) {
    if (StoreMode) store_friend(slot);
    else look_up_friend(slot);
}

void FriendLookup::start_store() {
    StoreMode = true;
    c_.keluTimer1->set_enabled(true);
    c_.kelufraButtons->set_caption("Press Button To Store");
}

// Every 500 ms while a store is pending: light grey and black in turn. The
// turn is kept from one store to the next.
void FriendLookup::blink() {
    Frame& frame = *c_.kelufraButtons;
    frame.set_colors(blink_black_ ? kBlack : kLightGrey, frame.back_color());
    blink_black_ = !blink_black_;
}

void FriendLookup::end_store_mode() {
    c_.keluTimer1->set_enabled(false);
    StoreMode = false;
    Frame& frame = *c_.kelufraButtons;
    frame.set_caption(kFramedCaption);
    frame.set_colors(kBlack, frame.back_color());
}

void FriendLookup::cancel_friend_store() { end_store_mode(); }

// The two boxes are stored as they are, blanks and all; a failed write is
// the settings store's to ignore.
void FriendLookup::store_friend(int slot) {
    end_store_mode();
    settings_.WriteSetting(friend_host_key(slot), c_.kelutxtHostname->text());
    settings_.WriteSetting(friend_button_key(slot), c_.kelutxtName->text());
    c_.kelucmdButton[std::size_t(slot)]->set_caption(c_.kelutxtName->text());
}

// The slot's address and name overwrite the two boxes, also when the lookup
// is then declined.
void FriendLookup::look_up_friend(int slot) {
    c_.kelutxtHostname->set_text(read_friend_host_name(settings_, slot));
    c_.kelutxtName->set_text(read_friend_user_name(settings_, slot));
    if (SetupMode && !confirm_lookup_in_setup_mode()) return;
    Retrieve();
}

}  // namespace vask
