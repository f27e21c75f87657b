#include "chat/chat_session.h"

namespace vask {

ChatSession::ChatSession(const SubsystemServices& services, ChatPageControls& controls)
    : chatSocket1(services.loop), settings_(services.settings), c_(controls) {
    chatSocket2.push_back(std::make_unique<Socket>(services.loop, 0));
    TextBox* name = c_.chattxtName;
    name->on_change = [this, name] { settings_.WriteSetting("chatName", name->text()); };
}

// The session itself arrives later; until then nothing listens.
void ChatSession::StartChatListener() { ChatLastSocket = 0; }
void ChatSession::CloseChatSockets() {}

bool ChatSession::open_chat(const std::string&) { return false; }

void ChatSession::unload() { CloseChatSockets(); }

}  // namespace vask
