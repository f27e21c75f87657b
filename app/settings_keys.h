#pragma once
// Every settings key of the program, as one table of data: which control the
// key feeds, how its value is encoded, its default, and when it is loaded.
#include <span>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace vask {

// When a key is loaded at start-up, named by what it loads: the "Vask" and
// "Alive" pages first, then the friend buttons with the friend and chat
// settings, then the "HTTP" page. The friends' addresses are never loaded at
// start-up; each is read when its friend is looked up.
enum class SettingsGroup { VaskAndAlivePages, FriendsAndChat, HttpPage, FriendAddresses };

enum class SettingEncoding {
    Text,      // the control's text, as is
    CheckBox,  // the box's state as decimal text, "0" or "1"
    Caption,   // the caption of a push button
};

struct SettingKey {
    SettingsGroup group;
    std::string_view key;      // as the program writes it
    std::string_view control;  // the control it feeds
    int index;                 // element of the control array, or -1
    int slot;                  // friend slot of a numbered key, or -1
    SettingEncoding encoding;
    // Used when the key is absent. For check boxes it is empty, which leaves
    // the box as it is (clear at start-up).
    std::string_view default_value;
};

inline constexpr int kFriendSlots = 12;

// The default time server, also offered by the "Alive" page.
inline constexpr char kDefaultTimeServerName[] = "NTP Pool";
inline constexpr char kDefaultTimeServerAddress[] = "pool.ntp.org";

// The STUN server that "Publish Public Address" asks: "host" or "host:port"
// (3478 when no port is given). It feeds no control, so it is not in the
// table: the publisher reads it at start-up and nothing ever writes it; a
// user changes it in the settings file.
inline constexpr char kStunServerKey[] = "STUN_Server";
inline constexpr char kDefaultStunServer[] = "stun.cloudflare.com";

// Start-up default of a friend button caption: ten full stops.
inline constexpr char kFriendButtonDefault[] = "..........";
inline constexpr char kFriendHostDefault[] = "http://";

// All keys in table order: group by group as the enum lists them, each
// group's rows in the order they are loaded.
std::span<const SettingKey> setting_keys();
// The rows of one group, in table order.
std::span<const SettingKey> setting_keys(SettingsGroup group);
// The friend button captions, "KeluuserVar0" to "KeluuserVar11", of FriendsAndChat.
std::span<const SettingKey> friend_button_keys();
// The rest of FriendsAndChat, "KeluClipboard" to "chatPortMap".
std::span<const SettingKey> friend_and_chat_option_keys();
// What the "Save" button of the "Vask" page stores, "FTP_Server" to "PublicAddress".
std::span<const SettingKey> vask_page_keys();
// The row of a key, compared without letter case, or null.
const SettingKey* find_setting_key(std::string_view key);

// The numbered keys of friend slot n: "KeluuserVar" + n and "KeluHostName" + n,
// n in decimal without leading zeros.
std::string friend_button_key(int slot);
std::string friend_host_key(int slot);

// The friend lookup's reading of slot n: the host name (default "http://")
// and the button's user name (default empty, unlike the start-up caption).
std::string read_friend_host_name(Settings& settings, int slot);
std::string read_friend_user_name(Settings& settings, int slot);

}  // namespace vask
