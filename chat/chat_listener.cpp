// The listening side of the chat: the listener chatSocket2(0), the calls it
// accepts on elements 1 and up, what they send, and closing them all.
#include "chat/chat_session.h"

#include <algorithm>

#include "app/settings_loader.h"
#include "chat/chat_text.h"
#include "desktop/trim.h"

namespace vask {

namespace {

// The settings every chat connection shares.
void configure_connection(Socket& socket, int buffer_size) {
    socket.set_address_family(Socket::kInternet);
    socket.set_protocol(Socket::kProtocolDefault);
    socket.set_socket_type(Socket::kStream);
    socket.set_binary(true);
    socket.set_buffer_size(buffer_size);
    socket.set_blocking(false);
}

}  // namespace

void ChatSession::StartChatListener() {
    configure_connection(chatSocket1, kBufferSize);
    chatSocket1.set_bind_address(local_address_);

    Socket& listener = *chatSocket2[0];
    listener.set_address_family(Socket::kInternet);
    listener.set_protocol(Socket::kProtocolDefault);
    listener.set_socket_type(Socket::kStream);
    listener.set_blocking(false);
    listener.on_connection_pending = [this](int, int handle) { AcceptChatCall(handle); };
    // Start-up passes over a listener that cannot start: no chat calls then.
    const auto port = whole_number(trim_blanks(c_.chattxtPort->text()), 0, 65535);
    if (port && listener.set_bind_address(local_address_) && listener.set_local_port(*port) &&
        listener.listen() == 0)
        listener_port_ = listener.local_port();
    ChatLastSocket = 0;
    // "Open Port on Router" as loaded: the mapping follows the listener.
    map_listener_port();
}

void ChatSession::AcceptChatCall(int handle) {
    if (closed_ || open_callers() >= kMaxCallers) return refuse_caller(handle);
    // The lowest element whose caller has left, else a new one.
    Socket* element = nullptr;
    for (int i = 1; i <= ChatLastSocket && !element; ++i)
        if (!chatSocket2[i]->connected()) element = chatSocket2[i].get();
    if (!element) element = &new_element();
    configure_connection(*element, kBufferSize);
    if (element->attach(handle) != 0) return refuse_caller(handle);

    shell_.select_tab(Tab::Chat);
    shell_.show_window();
    const std::string caller = element->peer_address();
    c_.chattxtIPAddress->set_text(caller);
    add_address_row(caller);
    if (c_.chatchkRinger->checked()) ringer.StartRinging();
}

Socket& ChatSession::new_element() {
    ++ChatLastSocket;
    auto element = std::make_unique<Socket>(loop_, ChatLastSocket);
    element->on_data_arrived = [this](int index, int count) { ReceiveChatData(index, count); };
    element->on_peer_closed = [this](int index) { CallerLeft(index); };
    chatSocket2.push_back(std::move(element));
    return *chatSocket2.back();
}

void ChatSession::refuse_caller(int handle) {
    // Taken over only to be closed at once: the caller learns at once, and
    // the listener does not keep the connection pending.
    Socket refused(loop_);
    if (refused.attach(handle) == 0) refused.abort();
}

void ChatSession::add_address_row(const std::string& address) {
    ComboBox& box = *c_.chattxtIPAddress;
    if (box.list_count() >= kMaxAddressRows) box.remove_item(0);
    box.add_item(address);
}

int ChatSession::open_callers() const {
    int open = 0;
    for (int i = 1; i <= ChatLastSocket; ++i) open += chatSocket2[i]->connected() ? 1 : 0;
    return open;
}

void ChatSession::ReceiveChatData(int index, int count) {
    Socket& element = *chatSocket2[index];
    if (element.read(read_buffer_, std::min(count, kReadChunk)) <= 0) return;
    std::string text = chat_display_text(read_buffer_);
    if (c_.chatchkLineFeed->checked()) text += "\r\n";
    append_to_receive_box(*c_.chattxtReceive, text);
}

// The caller has gone: its element is free for the next one. Nothing shows.
void ChatSession::CallerLeft(int index) { chatSocket2[index]->disconnect(); }

void ChatSession::CloseChatSockets() {
    closed_ = true;
    chatSocket1.set_time_limit(0);
    if (chatSocket1.connected() || chatSocket1.connecting()) chatSocket1.disconnect();
    if (chatSocket2[0]->listening()) chatSocket2[0]->stop_listening();
    for (int i = 1; i <= ChatLastSocket; ++i)
        if (chatSocket2[i]->connected()) chatSocket2[i]->disconnect();
    // The port goes from the router with the listener (a short wait for the
    // router's answer; nothing when no mapping was asked for).
    listener_port_ = 0;
    port_mapper_.UnmapAndWait();
}

}  // namespace vask
