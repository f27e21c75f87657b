/*
 * Builds the controller of the friend-lookup page: it wires the page's buttons, blink timer and
 * check boxes to its handlers and the socket's notifications, saves the two options the moment
 * they change, and on a tab change cancels a pending friend store when its own tab is shown or
 * closes a live connection when another is.
 */
#include "friends/friend_lookup.h"

#include "app/settings_loader.h"

namespace vask {

FriendLookup::FriendLookup(const SubsystemServices& services, KeluPageControls& controls, ChatOpener& chat)
    : keluSocket1(services.loop),
      loop_(services.loop),
      desktop_(services.desktop),
      settings_(services.settings),
      shell_(services.shell),
      c_(controls),
      chat_(chat),
      fetch_(keluSocket1, *this) {
    connect_handlers();
    connect_socket_events();
}

// Stops a pending time limit, whose callback holds this object.
FriendLookup::~FriendLookup() { time_limit_off(); }

void FriendLookup::connect_handlers() {
    for (int slot = 0; slot < int(c_.kelucmdButton.size()); ++slot)
        c_.kelucmdButton[std::size_t(slot)]->on_click = [this, slot] { friend_button_click(slot); };
    c_.kelucmdRetrieve->on_click = [this] { Retrieve(); };
    c_.kelucmdAbort->on_click = [this] { Cancel(); };
    c_.kelucmdMemory->on_click = [this] { start_store(); };
    c_.keluTimer1->on_timer = [this] { blink(); };
    c_.kelucmdSetup->on_click = [this] { toggle_setup(); };
    // The two options are saved the moment they change.
    c_.keluchkClipboard->on_click = [this] {
        settings_.WriteSetting("KeluClipboard", check_box_text(c_.keluchkClipboard->value()));
    };
    c_.keluchkChat->on_click = [this] {
        settings_.WriteSetting("AutoChat", check_box_text(c_.keluchkChat->value()));
    };
}

void FriendLookup::tab_selected(Tab tab) {
    if (tab == Tab::Kelu) cancel_friend_store();
    else unload();
}

void FriendLookup::unload() {
    // Leaving the tab with no live connection does nothing.
    if (!keluSocket1.connected()) return;
    ++closes_;
    fetch_.disconnect();
}

void FriendLookup::status(const std::string& text) { c_.kelulblStatus->set_caption(text); }

void FriendLookup::set_busy(bool busy) { shell_.set_busy_pointer(Shell::PointerScope::Application, busy); }

}  // namespace vask
