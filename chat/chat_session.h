#pragma once
// The chat session: the "Chat" page, its outgoing connection (chatSocket1),
// the listener (chatSocket2(0)) and the connections it accepts.
//
// Each connection carries text one way: this side writes only on its own
// outgoing connection and shows only what arrives on the connections it has
// accepted, so a conversation is two connections, one from each side. The
// outgoing side is Idle, Connecting or Connected, read from chatSocket1 and
// the caption of chatcmdConnect; the listener has no states of its own.
//
// The handlers of the page's controls live here too: the session buttons
// and boxes (chat_session.cpp), the listener and what it accepts
// (chat_listener.cpp), and the options and dialogs that save themselves
// (chat_settings.cpp), and the port opened on the router for the listener
// (chat_port_map.cpp, with port_mapper.h). The ringer is a part of its own
// (ringer.h).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/chat_controls.h"
#include "app/subsystem.h"
#include "chat/chat_opener.h"
#include "chat/port_mapper.h"
#include "chat/ringer.h"
#include "chat/router_address.h"
#include "net/socket.h"

namespace vask {

class ChatSession : public Subsystem,
                    public ChatOpener,
                    public RouterAddress,
                    private PortMapReports {
public:
    // Callers connected at once; one more is accepted and closed at once.
    static constexpr int kMaxCallers = 256;
    // Rows of the address history; the oldest row makes room for a new one.
    static constexpr int kMaxAddressRows = 256;
    // Bytes taken from one accepted connection per notification, so that a
    // peer sending without pause cannot hold up the window.
    static constexpr int kReadChunk = 16 * 1024;
    // The receive buffer of the chat's connections.
    static constexpr int kBufferSize = 1024;

    ChatSession(const SubsystemServices& services, ChatPageControls& controls);
    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    // Start-up: configures the sockets and listens on the chat port. A
    // listener that cannot start (the port taken) is passed over silently.
    void StartChatListener();
    // Shut-down: closes the outgoing connection (no goodbye), the listener and
    // every accepted connection.
    void CloseChatSockets();

    // The click on chatcmdConnect: Disconnect when chatSocket1 is connected,
    // else Connect.
    void ConnectOrDisconnect();
    // The click on chatcmdReset ("Cancel"): abandons the attempt or ends the
    // connection without a goodbye.
    void ChatCancel();
    // Writes text on chatSocket1 in one write, unchecked; with echo and
    // "Echo" checked it also shows it in the receive box.
    void ChatSend(const std::string& text, bool echo);

    bool open_chat(const std::string& address) override;
    std::string router_outside_address() const override;
    void public_address_seen(const std::string& address) override;
    void unload() override;

    // Test seam: the local address the listener and the outgoing connection
    // bind to ("" any, the default), so that two sessions can listen on the
    // same port at two loopback addresses. Takes effect at StartChatListener.
    void set_local_address(const std::string& address) { local_address_ = address; }

    // Accepted connections open now.
    int open_callers() const;

    // The mapping of the listener's port on the router ("Open Port on
    // Router"); tests set its options (the router to ask, the protocols)
    // before the listener starts.
    PortMapper& port_mapper() { return port_mapper_; }

    Socket chatSocket1;
    // Element 0 listens for chat calls; further elements are added as they
    // come and reused once their caller has left.
    std::vector<std::unique_ptr<Socket>> chatSocket2;
    int ChatLastSocket = 0;  // the highest element index made so far
    Ringer ringer;

private:
    void connect_session_controls();
    void connect_settings_controls();

    // chat_session.cpp
    void ChatConnect();
    void ChatDisconnect();
    void on_connected();
    void SendGreeting();
    void on_time_limit();
    void on_address_changed();
    void SendTypedLine(int& key_ascii);
    void connect_failed(const std::string& status);
    void show_idle();
    void set_status(const std::string& text);
    std::string name() const;

    // chat_listener.cpp
    void AcceptChatCall(int handle);
    void ReceiveChatData(int index, int count);
    void CallerLeft(int index);
    void refuse_caller(int handle);
    Socket& new_element();
    void add_address_row(const std::string& address);

    // chat_port_map.cpp
    void on_port_map_click();
    void map_listener_port();
    void port_mapping_changed(const PortMapping& mapping) override;

    // chat_settings.cpp
    void ChangePortDialog();
    void ChangeTimeoutDialog();
    void ClearAddressHistory();
    void on_ringer_click();

    EventLoop& loop_;
    Desktop& desktop_;
    Settings& settings_;
    Shell& shell_;
    ChatPageControls& c_;
    std::string local_address_;
    // From Connect until the attempt ends (connected, cancelled, failed or
    // timed out): Connect and Enter then do nothing.
    bool attempt_pending_ = false;
    bool closed_ = false;  // CloseChatSockets has run
    int listener_port_ = 0;  // the port the listener took at start-up, 0 when it did not start
    PortMapper port_mapper_;
    std::string public_address_;  // what STUN saw, for the router line; "" unknown
    std::string read_buffer_;
};

}  // namespace vask
