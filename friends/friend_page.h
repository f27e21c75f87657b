#pragma once
// What a fetched friend page says: its markers read, and the status line the
// "Kelu" page shows for it.
#include <string>
#include <string_view>

namespace vask {

struct FriendPage {
    enum class Status { online, offline, invalid };
    Status status = Status::invalid;
    // The status label's text: "joe is ONLINE   1.2.3.4  Since  <time>",
    // "joe is OFFLINE  Since  <time>", or the error line.
    std::string line;
    // The IP marker of an online page (the address the clipboard and the chat
    // get); empty otherwise.
    std::string address;
};

// Reads the markers anywhere in the text. Only "ONLINE" and "OFFLINE",
// exactly so written, are a status; a missing TIME, IP or USER is empty.
FriendPage read_friend_page(std::string_view text);

}  // namespace vask
