/*
 * Turns a fetched friend page into what the "Kelu" page shows, reading each marker with Extract
 * between "=" and ">".
 */
#include "friends/friend_page.h"

#include "friends/marker_extract.h"

namespace vask {

namespace {
// The name matches in any letter case and the value loses its edge spaces, so "<!status= ONLINE >"
// gives "ONLINE".
std::string marker(std::string_view text, std::string_view name) { return Extract(text, name, "=", ">"); }
}  // namespace

FriendPage read_friend_page(std::string_view text) {
    FriendPage page;
    const std::string status = marker(text, "<!STATUS");
    // The status itself is compared exactly: "Online" falls to the error line.
    if (status == "ONLINE") {
        page.status = FriendPage::Status::online;
        page.address = marker(text, "<!IP");
        page.line = marker(text, "<!USER") + " is " + status + "   " + page.address + "  Since  " +
                    marker(text, "<!TIME");
    } else if (status == "OFFLINE") {
        page.status = FriendPage::Status::offline;
        page.line = marker(text, "<!USER") + " is " + status + "  Since  " + marker(text, "<!TIME");
    } else {
        page.line = "Error cannot find a valid ONLINE or OFFLINE Web Page..";
    }
    return page;
}

}  // namespace vask
