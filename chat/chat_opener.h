#pragma once
// How another page opens a chat: the friend lookup hands over the address of
// a friend who is online.
#include <string>

namespace vask {

class ChatOpener {
public:
    virtual ~ChatOpener() = default;
    // Puts the address into the chat's address box and connects to it, unless
    // a chat is still connected: then nothing is started and it returns false.
    virtual bool open_chat(const std::string& address) = 0;
};

}  // namespace vask
