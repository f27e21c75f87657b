// The fetch of a friend's page: its address checks, the connection with its
// time limit, the request, the reading, the result line and what follows
// it (clipboard, chat), Cancel and the socket's notifications.
#include <string>

#include "desktop/trim.h"
#include "friends/friend_lookup.h"
#include "friends/friend_page.h"
#include "friends/marker_extract.h"

namespace vask {

void FriendLookup::connect_socket_events() {
    keluSocket1.on_connected = [this](int) { status("A connection was made..."); };
    keluSocket1.on_peer_closed = [this](int) { status("Disconnect..."); };
    keluSocket1.on_timeout = [this](int, SocketOp, int) { status("Timeout..."); };
}

void FriendLookup::http_received(const std::string& text) { c_.kelutxtSourceView->append(text); }

void FriendLookup::Retrieve() {
    if (fetching_) return;
    status("Standby...");
    configure_http_socket(keluSocket1);
    const std::string address = trim_spaces(c_.kelutxtHostname->text());
    const std::string host = ExtractHost(address);
    if (host.empty()) {
        status("A remote host name is required...");
        return restore_setup();
    }
    const std::string path = ExtractPath(address);
    if (path.empty()) {
        status("A path/HTM file must be specified...");
        return restore_setup();
    }

    fetching_ = true;
    c_.kelufraButtons->set_enabled(false);
    set_busy(true);
    if (!keluSocket1.set_remote_host(host))
        return fail_before_connecting("The specified HostName is unknown...");
    const std::string port = trim_spaces(c_.kelutxtServerPort->text());
    if (!port.empty() && !keluSocket1.set_remote_service(port))
        return fail_before_connecting("The specified port number is invalid...");

    c_.kelutxtSourceView->set_text("");
    status("Attempting to establish a connection...");
    gave_up_connecting_ = false;
    arm_time_limit();
    keluSocket1.connect();
    if (gave_up_connecting_) {
        // The time limit has given up the attempt, run Cancel and shown its line.
        fetching_ = false;
        return;
    }
    c_.kelucmdAbort->set_enabled(true);
    if (!keluSocket1.connected()) {
        const int error = keluSocket1.last_error();
        fetching_ = false;
        set_busy(false);
        c_.kelufraButtons->set_enabled(true);
        Cancel();
        status("Unable to connect to remote server, error " + std::to_string(error));
        return;
    }
    fetch_document(path);
}

// The name or the port could not be used: nothing was sent.
void FriendLookup::fail_before_connecting(const std::string& message) {
    fetching_ = false;
    set_busy(false);
    status(message);
    c_.kelufraButtons->set_enabled(true);
    restore_setup();
}

void FriendLookup::fetch_document(const std::string& path) {
    if (!fetch_.send_request(path)) {
        fetching_ = false;
        time_limit_off();
        if (keluSocket1.connected()) keluSocket1.disconnect();
        set_busy(false);
        status("Unable to send data to remote server...");
        c_.kelufraButtons->set_enabled(true);
        c_.kelucmdAbort->set_enabled(false);
        return;
    }
    status("Reading document...");
    // Ends at the server's close, at Cancel or a change of page (which close
    // the connection here), at a failed read, or at the size bound; what
    // arrived is read in each case.
    fetch_.read_document(kMaxPageBytes);
    fetching_ = false;
    evaluate(c_.kelutxtSourceView->text());
}

void FriendLookup::evaluate(const std::string& text) {
    const FriendPage page = read_friend_page(text);
    status(page.line);
    if (page.status == FriendPage::Status::online) {
        if (c_.keluchkClipboard->checked()) {
            desktop_.clipboard_clear();
            desktop_.clipboard_set_text(page.address);
        }
        if (c_.keluchkChat->checked()) {
            time_limit_off();
            if (keluSocket1.connected()) keluSocket1.disconnect();
            set_busy(false);
            c_.kelucmdAbort->set_enabled(false);
            c_.kelufraButtons->set_enabled(true);
            open_chat_with(page.address);
            return;
        }
    } else if (page.status == FriendPage::Status::offline && c_.keluchkClipboard->checked()) {
        desktop_.clipboard_clear();
        desktop_.clipboard_set_text("OFFLINE");
    }
    end_fetch();
}

// The "Chat" page comes to the front with the friend's address; a chat
// still connected from before is left alone and the user told so.
void FriendLookup::open_chat_with(const std::string& address) {
    shell_.select_tab(Tab::Chat);
    if (!chat_.open_chat(address))
        desktop_.message_box({"You are still connected, from a previous session ...", "Vask"});
}

void FriendLookup::end_fetch() {
    time_limit_off();
    keluSocket1.disconnect();
    set_busy(false);
    c_.kelucmdAbort->set_enabled(false);
    c_.kelufraButtons->set_enabled(true);
}

void FriendLookup::Cancel() {
    time_limit_off();
    status("Cancel Connection...");
    if (keluSocket1.connected()) keluSocket1.disconnect();
    c_.kelufraButtons->set_enabled(true);
    c_.kelucmdAbort->set_enabled(false);
    status("Idle...");
    set_busy(false);
}

// --- The time limit ---

void FriendLookup::arm_time_limit() {
    time_limit_off();
    time_limit_armed_ = true;
    time_limit_timer_ = loop_.start_timer(time_limit_ms_, [this] { time_limit_elapsed(); });
}

void FriendLookup::time_limit_off() {
    if (!time_limit_armed_) return;
    time_limit_armed_ = false;
    loop_.stop_timer(time_limit_timer_);
}

// Once connected the limit merely switches itself off: reading may last as
// long as the friend's server keeps the connection open. A connect still
// waiting is given up (the socket's close action), and the fetch ends.
void FriendLookup::time_limit_elapsed() {
    if (!time_limit_armed_) return;
    const bool connected = keluSocket1.connected();
    time_limit_off();
    if (connected) return;
    if (keluSocket1.connecting()) {
        gave_up_connecting_ = true;
        keluSocket1.abort();
    }
    Cancel();
    status("The connection cannot be established...  Timeout ");
}

}  // namespace vask
