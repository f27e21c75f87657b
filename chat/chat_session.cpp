// The outgoing side of the chat: Connect and Disconnect with the connect
// watchdog, Cancel, the greeting, Hello, Time and typed lines, and the rules
// of the address box.
#include "chat/chat_session.h"

#include <algorithm>
#include <cstring>

#include "app/settings_loader.h"
#include "chat/chat_text.h"
#include "desktop/trim.h"

namespace vask {

namespace {

// Connect time-out when the box holds no usable number, in seconds.
constexpr int kDefaultTimeoutSeconds = 20;
constexpr int kMaxTimeoutSeconds = 0x7fffffff / 1000;

}  // namespace

ChatSession::ChatSession(const SubsystemServices& services, ChatPageControls& controls)
    : chatSocket1(services.loop),
      ringer(services.desktop, controls),
      loop_(services.loop),
      desktop_(services.desktop),
      settings_(services.settings),
      shell_(services.shell),
      c_(controls),
      port_mapper_(services.loop, *this) {
    chatSocket2.push_back(std::make_unique<Socket>(services.loop, 0));
    connect_session_controls();
    connect_settings_controls();
    c_.chatchkPortMap->on_click = [this] { on_port_map_click(); };
}

void ChatSession::connect_session_controls() {
    c_.chatcmdConnect->on_click = [this] { ConnectOrDisconnect(); };
    c_.chatcmdReset->on_click = [this] { ChatCancel(); };
    c_.chatcmdGreeting->on_click = [this] { SendGreeting(); };
    c_.chatcmdHello->on_click = [this] {
        ringer.StopRinger();
        ChatSend(hello_message(name()), true);
    };
    c_.chatcmdTime->on_click = [this] { ChatSend(time_message(name(), ChatStamp(desktop_)), true); };

    c_.chattxtSend->on_key_press = [this](int& key) { SendTypedLine(key); };
    c_.chattxtSend->on_click = [this] { ringer.StopRinger(); };
    c_.chattxtReceive->on_click = [this] { ringer.stop_repeating(); };
    c_.chattxtReceive->on_dbl_click = [this] { c_.chattxtReceive->set_text(""); };

    c_.chattxtIPAddress->on_change = [this] { on_address_changed(); };
    c_.chattxtIPAddress->on_key_press = [this](int& key) {
        if (key != 13) return;
        key = 0;  // Enter never reaches the box
        if (c_.chatcmdConnect->caption() == "Connect") ConnectOrDisconnect();
    };

    chatSocket1.on_connected = [this](int) { on_connected(); };
    chatSocket1.on_time_limit = [this](int) { on_time_limit(); };
    chatSocket1.on_timeout = [this](int, SocketOp, int) { set_status("TimeOut..."); };
    chatSocket1.on_peer_closed = [this](int) { set_status("Disconnect..."); };
    // The peer has nothing to say on this connection; whatever it sends is
    // read and dropped, so that it costs no memory and its close is noticed.
    chatSocket1.on_data_arrived = [this](int, int count) {
        chatSocket1.read(read_buffer_, std::min(count, kReadChunk));
    };
}

// --- Connect, Disconnect, Cancel ---

void ChatSession::ConnectOrDisconnect() {
    if (chatSocket1.connected()) ChatDisconnect();
    else ChatConnect();
}

void ChatSession::ChatConnect() {
    // A second press while an attempt is under way would abandon it unseen.
    if (attempt_pending_ || closed_) return;
    attempt_pending_ = true;
    ringer.StopRinger();
    set_status("Standby...");
    c_.chatcmdConnect->set_enabled(false);

    // A name waits for the resolver; the window's events go on meanwhile.
    const std::string host = trim_blanks(c_.chattxtIPAddress->text());
    if (host.empty()) return connect_failed("There is no address to connect to...");
    const bool resolved = chatSocket1.set_remote_host(host);
    if (closed_) return;  // the window closed while the name was looked up
    if (!resolved) return connect_failed("The address " + host + " cannot be found...");
    const auto port = whole_number(trim_blanks(c_.chattxtPort->text()), 1, 65535);
    if (!port) return connect_failed("The connection cannot be started...  The port is not valid");
    chatSocket1.set_local_port(0);
    chatSocket1.set_remote_port(*port);

    set_status("Attempting to establish a connection...");
    const auto seconds = whole_number(trim_blanks(c_.chattxtTimeout->text()), 1, kMaxTimeoutSeconds);
    chatSocket1.set_time_limit(seconds.value_or(kDefaultTimeoutSeconds) * 1000);
    if (chatSocket1.connect() != 0)
        return connect_failed(std::string("The connection cannot be started...  ") +
                              std::strerror(chatSocket1.last_error()));
    c_.chatcmdReset->set_enabled(true);
}

void ChatSession::connect_failed(const std::string& status) {
    chatSocket1.set_time_limit(0);  // no watchdog for an attempt that never started
    chatSocket1.abort();
    show_idle();
    // Connect only while there is an address to connect to.
    c_.chatcmdConnect->set_enabled(!c_.chattxtIPAddress->text().empty());
    set_status(status);
}

void ChatSession::ChatDisconnect() {
    ringer.StopRinger();
    chatSocket1.set_time_limit(0);
    ChatSend(goodbye_message(name(), ChatStamp(desktop_)), true);
    // Closes at once, handing the goodbye to the system first.
    chatSocket1.disconnect();
    show_idle();
}

void ChatSession::ChatCancel() {
    ringer.stop_repeating();
    chatSocket1.set_time_limit(0);
    set_status("Cancel Connection...");
    chatSocket1.abort();
    show_idle();
}

void ChatSession::show_idle() {
    attempt_pending_ = false;
    c_.chattxtIPAddress->set_enabled(true);
    c_.chatcmdConnect->set_enabled(true);
    c_.chatcmdConnect->set_caption("Connect");
    c_.chattxtSend->set_enabled(false);
    c_.chatcmdReset->set_enabled(false);
    c_.chatcmdTime->set_enabled(false);
    c_.chatcmdHello->set_enabled(false);
    set_status("Idle...");
}

void ChatSession::on_time_limit() {
    chatSocket1.set_time_limit(0);
    if (chatSocket1.connected()) return;
    ChatCancel();
    set_status("The connection cannot be established...  Timeout ");
}

// --- Connected: the greeting, then messages ---

void ChatSession::on_connected() {
    attempt_pending_ = false;
    c_.chattxtIPAddress->set_enabled(false);
    c_.chattxtSend->set_enabled(true);
    c_.chatcmdConnect->set_caption("Disconnect");
    c_.chatcmdConnect->set_enabled(true);
    c_.chattxtSend->set_focus();
    SendGreeting();
    set_status("A connection was made...");
    c_.chatcmdTime->set_enabled(true);
    c_.chatcmdHello->set_enabled(true);
}

void ChatSession::SendGreeting() {
    ChatSend(greeting_first_message(name(), ChatStamp(desktop_)), false);
    ChatSend(greeting_second_message(name(), chatSocket1.local_address()), false);
}

void ChatSession::ChatSend(const std::string& text, bool echo) {
    chatSocket1.write(text);  // a lost message goes unnoticed, as the peer's close does
    if (echo && c_.chatchkEcho->value() == 1)
        append_to_receive_box(*c_.chattxtReceive, chat_display_text(text));
}

void ChatSession::SendTypedLine(int& key_ascii) {
    if (key_ascii != 13) return;
    ChatSend(typed_line_message(name(), c_.chattxtSend->text()), true);
    key_ascii = 0;
    c_.chattxtSend->set_text("");
}

// --- The address box ---

void ChatSession::on_address_changed() {
    if (!c_.chattxtIPAddress->text().empty()) {
        // Connect stays off while an attempt is under way.
        if (!attempt_pending_) c_.chatcmdConnect->set_enabled(true);
        return;
    }
    c_.chattxtIPAddress->set_focus();
    c_.chattxtIPAddress->set_text("");
    c_.chatcmdConnect->set_enabled(false);
    desktop_.beep();
}

bool ChatSession::open_chat(const std::string& address) {
    c_.chattxtIPAddress->set_text(address);
    if (c_.chatcmdConnect->caption() != "Connect" || attempt_pending_) return false;
    ConnectOrDisconnect();
    return true;
}

void ChatSession::set_status(const std::string& text) { c_.chatlblStatusSocket1->set_caption(text); }

std::string ChatSession::name() const { return c_.chattxtName->text(); }

void ChatSession::unload() {
    ringer.StopRinger();
    CloseChatSockets();
}

}  // namespace vask
