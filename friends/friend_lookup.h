#pragma once
// The friend lookup and the friends list: the "Kelu" page, its twelve friend
// buttons, the fetch of a friend's page over its socket (keluSocket1), and
// the store and setup modes.
//
// The fetch (Retrieve, the action of the hidden kelucmdRetrieve) reads the
// address from kelutxtHostname, fetches the page with the shared HTTP fetch,
// reads its markers and shows the outcome in kelulblStatus; it can put the
// friend's address on the clipboard or open a chat with it. While it runs
// the friend buttons are disabled and Cancel is the way out: a time limit
// guards only the connecting, and reading lasts as long as the friend's
// server keeps sending (up to kMaxPageBytes).
//
// An "https://" address is fetched over TLS with the server verified (the
// time limit then covers the handshake too), its markers read from the body
// only, and redirects to "https://" addresses followed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/pages/kelu_controls.h"
#include "app/subsystem.h"
#include "chat/chat_opener.h"
#include "net/http_fetch.h"
#include "net/socket.h"

namespace vask {

class FriendLookup : public Subsystem, private HttpReports {
public:
    // Status pages are under 2 KB; reading stops here and what arrived is read.
    static constexpr std::size_t kMaxPageBytes = 1024 * 1024;
    // How long the connecting may take before the attempt is given up.
    static constexpr int kTimeLimitMs = 60'000;

    FriendLookup(const SubsystemServices& services, KeluPageControls& controls, ChatOpener& chat);
    ~FriendLookup() override;
    FriendLookup(const FriendLookup&) = delete;
    FriendLookup& operator=(const FriendLookup&) = delete;

    // The fetch of the friend's page named in kelutxtHostname.
    void Retrieve();
    // The action of "Cancel": closes the connection and frees the buttons.
    void Cancel();
    // A click on friend button n: stores into slot n in store mode, else
    // looks slot n up.
    void friend_button_click(int slot);
    // Ends a pending store: store mode off, the blinking stopped, the frame
    // caption back to "Friends Online" in black.
    void cancel_friend_store();

    // Selecting the "Kelu" page cancels a pending store; any other page ends a
    // running lookup.
    void tab_selected(Tab tab) override;
    void unload() override;

    // Milliseconds; tests shorten it. 0 or less restores the default.
    void set_time_limit_ms(int ms) { time_limit_ms_ = ms > 0 ? ms : kTimeLimitMs; }

    Socket keluSocket1;
    bool StoreMode = false;
    bool SetupMode = false;

private:
    void http_received(const std::string& text) override;

    void connect_handlers();
    void connect_socket_events();
    void status(const std::string& text);
    void set_busy(bool busy);

    // The fetch's steps.
    void fail_before_connecting(const std::string& message);
    void fetch_document(const std::string& path);
    void fail_sending();
    void retrieve_secure(std::string address);
    // The connection, made on keluSocket1's host and port; false when the
    // fetch ended there (its status shown).
    bool connect_for_fetch();
    void evaluate(const std::string& text);
    void open_chat_with(const std::string& address);
    void end_fetch();

    // The time limit of the connecting: armed before the connect, switched
    // off at every end of a fetch.
    void arm_time_limit();
    void time_limit_off();
    void time_limit_elapsed();

    // The friends list.
    void store_friend(int slot);
    void look_up_friend(int slot);
    void start_store();
    void blink();
    void end_store_mode();

    // The setup frame.
    void toggle_setup();
    void restore_setup();
    bool confirm_lookup_in_setup_mode();

    EventLoop& loop_;
    Desktop& desktop_;
    Settings& settings_;
    Shell& shell_;
    KeluPageControls& c_;
    ChatOpener& chat_;
    HttpFetch fetch_;

    int time_limit_ms_ = kTimeLimitMs;
    EventLoop::Id time_limit_timer_ = 0;
    bool time_limit_armed_ = false;
    // Set when the time limit gave up the connecting, which then ends the fetch.
    bool gave_up_connecting_ = false;
    // An https fetch is in its TLS handshake, which the time limit covers.
    bool handshaking_ = false;
    // Counts connections closed by Cancel and by a change of page.
    std::uint64_t closes_ = 0;
    // From the buttons' disabling to the end of reading: no second fetch
    // starts on the same socket meanwhile.
    bool fetching_ = false;
    // The blinking caption's colour on the next tick: black when true.
    bool blink_black_ = false;
};

}  // namespace vask
