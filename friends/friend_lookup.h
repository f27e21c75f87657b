#pragma once
// The friend lookup and the friends list: the "Kelu" page, its twelve friend
// buttons, the fetch of a friend's page over its socket (keluSocket1), and
// the store and setup modes.
#include "app/pages/kelu_controls.h"
#include "app/subsystem.h"
#include "chat/chat_opener.h"
#include "net/socket.h"

namespace vask {

class FriendLookup : public Subsystem {
public:
    FriendLookup(const SubsystemServices& services, KeluPageControls& controls, ChatOpener& chat);
    FriendLookup(const FriendLookup&) = delete;
    FriendLookup& operator=(const FriendLookup&) = delete;

    // Ends a pending store: store mode off, the blinking stopped.
    void cancel_friend_store();

    // Selecting the "Kelu" page cancels a pending store; any other page ends a
    // running lookup.
    void tab_selected(Tab tab) override;
    void unload() override;

    Socket keluSocket1;
    bool StoreMode = false;
    bool SetupMode = false;

private:
    KeluPageControls& c_;
};

}  // namespace vask
