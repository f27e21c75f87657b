#pragma once
// The chat session: the "Chat" page, its outgoing connection (chatSocket1),
// the listener (chatSocket2(0)) and the connections it accepts.
#include <memory>
#include <vector>

#include "app/pages/chat_controls.h"
#include "app/subsystem.h"
#include "chat/chat_opener.h"
#include "net/socket.h"

namespace vask {

class ChatSession : public Subsystem, public ChatOpener {
public:
    ChatSession(const SubsystemServices& services, ChatPageControls& controls);
    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    // Start-up: configures the sockets and listens on the chat port.
    void StartChatListener();
    // Shut-down: closes the outgoing connection, the listener and every
    // accepted connection.
    void CloseChatSockets();

    bool open_chat(const std::string& address) override;
    void unload() override;

    Socket chatSocket1;
    // Element 0 listens for chat calls; further elements are added as they come.
    std::vector<std::unique_ptr<Socket>> chatSocket2;
    int ChatLastSocket = 0;

private:
    Settings& settings_;
    ChatPageControls& c_;
};

}  // namespace vask
