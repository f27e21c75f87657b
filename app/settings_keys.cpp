/*
 * Builds every settings row as one constant table, with one small constexpr helper per encoding
 * filling in the index, slot and default. The compiler computes where each group's rows begin, and
 * a static_assert makes the build fail if a group's rows are not one unbroken run in enum order,
 * or if FriendsAndChat does not open with kFriendSlots caption rows. The public functions return
 * spans into that table: the whole of it, one group, the friend buttons, the friend and chat
 * options, and the first 14 rows for the "Vask" page. Lookup by key is a linear scan that ignores
 * ASCII letter case.
 */
#include "app/settings_keys.h"

#include <array>

namespace vask {
namespace {

// Index and slot are -1 because the key feeds a single, unnumbered control.
constexpr SettingKey text(SettingsGroup group, std::string_view key, std::string_view control,
                          std::string_view default_value) {
    return {group, key, control, -1, -1, SettingEncoding::Text, default_value};
}

constexpr SettingKey check(SettingsGroup group, std::string_view key, std::string_view control) {
    // The empty default makes the loader's check_box_state return -1, so a missing key leaves the
    // box untouched.
    return {group, key, control, -1, -1, SettingEncoding::CheckBox, ""};
}

constexpr SettingKey caption(SettingsGroup group, std::string_view key, std::string_view control,
                             int slot) {
    // The slot is used twice: as the element of the kelucmdButton array and as the friend slot.
    // The default is the ten full stops.
    return {group, key, control, slot, slot, SettingEncoding::Caption, kFriendButtonDefault};
}

// The host box is a single control that shows whichever friend is looked up.
constexpr SettingKey friend_host(std::string_view key, int slot) {
    // Index -1 because all twelve keys feed the one host box; only the slot tells which friend a
    // row belongs to.
    return {SettingsGroup::FriendAddresses, key, "kelutxtHostname", -1, slot, SettingEncoding::Text,
            kFriendHostDefault};
}

// The element type and count are deduced. Row order is part of the contract: groups run A 0–19, B
// 20–41, C 42–53, D 54–65 (66 rows). Inside A, the "Vask" page's 14 rows must come first.
constexpr std::array kKeys = {
    text(SettingsGroup::VaskAndAlivePages, "FTP_Server", "vaskHostname", ""),
    text(SettingsGroup::VaskAndAlivePages, "FTP_ServerIP", "vaskIPAddress", ""),
    text(SettingsGroup::VaskAndAlivePages, "User", "vaskUserName", ""),
    text(SettingsGroup::VaskAndAlivePages, "vaskPassword", "vaskPassword", ""),
    text(SettingsGroup::VaskAndAlivePages, "Local_File", "vasktxtLocalFile", "vask.htm"),
    text(SettingsGroup::VaskAndAlivePages, "Remote_Path", "vasktxtRemoteFile", ""),
    check(SettingsGroup::VaskAndAlivePages, "Manual", "vaskchkManual"),
    check(SettingsGroup::VaskAndAlivePages, "AutoOffline", "vaskchkAutoOffline"),
    check(SettingsGroup::VaskAndAlivePages, "Tray", "vaskchkTray"),
    text(SettingsGroup::VaskAndAlivePages, "TimerDelayTime", "vasktxtTimerDelayTime", "2"),
    check(SettingsGroup::VaskAndAlivePages, "AutoOnline", "vaskchkAutoOnline"),
    check(SettingsGroup::VaskAndAlivePages, "FTP_Passive", "vaskchkPassive"),
    check(SettingsGroup::VaskAndAlivePages, "FTP_TLS", "vaskchkTLS"),
    check(SettingsGroup::VaskAndAlivePages, "PublicAddress", "vaskchkPublicIP"),
    text(SettingsGroup::VaskAndAlivePages, "TimeServerName", "alivetxtTimeServerName", kDefaultTimeServerName),
    text(SettingsGroup::VaskAndAlivePages, "TimeServerAddress", "alivetxtTimeServerAddress", kDefaultTimeServerAddress),
    text(SettingsGroup::VaskAndAlivePages, "KeepAliveDelay", "alivetxtKeepAliveDelay", "20"),
    check(SettingsGroup::VaskAndAlivePages, "KeepAlive", "alivechkKeepAlive"),
    check(SettingsGroup::VaskAndAlivePages, "Notify", "alivechkNotify"),
    check(SettingsGroup::VaskAndAlivePages, "SetSysTime", "alivechkSetSysTime"),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar0", "kelucmdButton", 0),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar1", "kelucmdButton", 1),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar2", "kelucmdButton", 2),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar3", "kelucmdButton", 3),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar4", "kelucmdButton", 4),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar5", "kelucmdButton", 5),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar6", "kelucmdButton", 6),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar7", "kelucmdButton", 7),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar8", "kelucmdButton", 8),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar9", "kelucmdButton", 9),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar10", "kelucmdButton", 10),
    caption(SettingsGroup::FriendsAndChat, "KeluuserVar11", "kelucmdButton", 11),
    check(SettingsGroup::FriendsAndChat, "KeluClipboard", "keluchkClipboard"),
    check(SettingsGroup::FriendsAndChat, "AutoChat", "keluchkChat"),
    check(SettingsGroup::FriendsAndChat, "chatRingOn", "chatchkRingOn"),
    check(SettingsGroup::FriendsAndChat, "Ringer", "chatchkRinger"),
    check(SettingsGroup::FriendsAndChat, "chatEcho", "chatchkEcho"),
    check(SettingsGroup::FriendsAndChat, "chatLineFeed", "chatchkLineFeed"),
    text(SettingsGroup::FriendsAndChat, "chatName", "chattxtName", "NoName"),
    text(SettingsGroup::FriendsAndChat, "chatPort", "chattxtPort", "12480"),
    text(SettingsGroup::FriendsAndChat, "chatTimeout", "chattxtTimeout", "20"),
    check(SettingsGroup::FriendsAndChat, "chatPortMap", "chatchkPortMap"),
    text(SettingsGroup::HttpPage, "http_Server", "httptxtHostname", "http://"),
    check(SettingsGroup::HttpPage, "httpchkBackground", "httpchkBackground"),
    check(SettingsGroup::HttpPage, "httpchkHRule", "httpchkHRule"),
    text(SettingsGroup::HttpPage, "httpBgFileName", "httpBgFileName", ""),
    text(SettingsGroup::HttpPage, "httptxtHtmBgColor", "httptxtHtmBgColor", "000000"),
    text(SettingsGroup::HttpPage, "httptxtHtmBaseColor", "httptxtHtmBaseColor", "FFFFFF"),
    text(SettingsGroup::HttpPage, "httptxtHtmTitleColor", "httptxtHtmTitleColor", "FF0000"),
    text(SettingsGroup::HttpPage, "httptxtHtmTextColor", "httptxtHtmTextColor", "0000FF"),
    text(SettingsGroup::HttpPage, "httptxtHtmMessage1", "httptxtHtmMessage1", "You can reach me at my current IP Address"),
    text(SettingsGroup::HttpPage, "httptxtHtmMessage2", "httptxtHtmMessage2", "I'm using Vask for text based Chat"),
    text(SettingsGroup::HttpPage, "httptxtHtmMessage3", "httptxtHtmMessage3", ""),
    text(SettingsGroup::HttpPage, "httptxtHtmMessage4", "httptxtHtmMessage4", ""),
    friend_host("KeluHostName0", 0),
    friend_host("KeluHostName1", 1),
    friend_host("KeluHostName2", 2),
    friend_host("KeluHostName3", 3),
    friend_host("KeluHostName4", 4),
    friend_host("KeluHostName5", 5),
    friend_host("KeluHostName6", 6),
    friend_host("KeluHostName7", 7),
    friend_host("KeluHostName8", 8),
    friend_host("KeluHostName9", 9),
    friend_host("KeluHostName10", 10),
    friend_host("KeluHostName11", 11),
};

// Where each group's rows begin in the table, and its end: A, B, C, D, end.
constexpr std::array<std::size_t, 5> first_of_groups() {
    // Gives each group's first row index plus the table size as a fifth entry, so group g's rows
    // are [first[g], first[g+1]); with the table above this yields {0, 20, 42, 54, 66}.
    std::array<std::size_t, 5> first{};
    // Converting g to SettingsGroup relies on the enum's four values being 0 to 3 in declaration
    // order.
    for (std::size_t g = 0; g < 4; ++g) {
        // A group with no row starts at the table's end.
        first[g] = kKeys.size();
        for (std::size_t i = 0; i < kKeys.size(); ++i)
            if (kKeys[i].group == SettingsGroup(g)) {
                first[g] = i;
                break;
            }
    }
    first[4] = kKeys.size();
    return first;
}
constexpr std::array<std::size_t, 5> kFirstOfGroup = first_of_groups();

// The groups lie in one run each, in order, and group B starts with the
// friend buttons.
constexpr bool groups_match_their_bounds() {
    // Every index between a group's start and the next group's start must carry that group; a row
    // placed in another group's run makes this false.
    for (std::size_t g = 0; g < 4; ++g)
        for (std::size_t i = kFirstOfGroup[g]; i < kFirstOfGroup[g + 1]; ++i)
            if (kKeys[i].group != SettingsGroup(g)) return false;
    // Rows 20 to 31 must be captions, which is what friend_button_keys hands out by taking the
    // first twelve of FriendsAndChat.
    for (std::size_t i = 0; i < std::size_t(kFriendSlots); ++i)
        if (kKeys[kFirstOfGroup[1] + i].encoding != SettingEncoding::Caption) return false;
    // Holds by construction, since first_of_groups sets the last entry to the size.
    return kKeys.size() == kFirstOfGroup[4];
}
// Evaluated at compile time, so a misplaced row stops the build instead of shifting the spans.
static_assert(groups_match_their_bounds());

// Folds only 'A' to 'Z', so "ftp_server" matches "FTP_Server"; other bytes, including non-ASCII
// ones, must be equal as they are.
bool same_ascii_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// A view of the static table, valid for the whole run of the program.
std::span<const SettingKey> setting_keys() { return kKeys; }

std::span<const SettingKey> setting_keys(SettingsGroup group) {
    auto g = std::size_t(group);
    // For FriendsAndChat, g is 1, giving subspan(20, 42 - 20), rows 20 to 41.
    return setting_keys().subspan(kFirstOfGroup[g], kFirstOfGroup[g + 1] - kFirstOfGroup[g]);
}

std::span<const SettingKey> friend_button_keys() {
    // Rows 20 to 31, "KeluuserVar0" to "KeluuserVar11".
    return setting_keys(SettingsGroup::FriendsAndChat).first(kFriendSlots);
}

std::span<const SettingKey> friend_and_chat_option_keys() {
    // Rows 32 to 41, "KeluClipboard" to "chatPortMap".
    return setting_keys(SettingsGroup::FriendsAndChat).subspan(kFriendSlots);
}

std::span<const SettingKey> vask_page_keys() {
    // Counted by hand: a row added to group A before "TimeServerName" needs this number raised, or
    // Save drops the last page key.
    constexpr size_t kVaskPageKeys = 14;  // the rest of group A is the "Alive" page's
    return setting_keys(SettingsGroup::VaskAndAlivePages).first(kVaskPageKeys);
}

const SettingKey* find_setting_key(std::string_view key) {
    // Returns the first match in table order, as a pointer into the static table.
    for (const SettingKey& row : kKeys)
        if (same_ascii_letters(row.key, key)) return &row;
    return nullptr;
}

// Slot 3 gives "KeluuserVar3", the same text as the table row for slot 3. Any int is formatted,
// including ones outside 0 to 11.
std::string friend_button_key(int slot) { return "KeluuserVar" + std::to_string(slot); }
std::string friend_host_key(int slot) { return "KeluHostName" + std::to_string(slot); }

std::string read_friend_host_name(Settings& settings, int slot) {
    return settings.ReadSetting(friend_host_key(slot), kFriendHostDefault);
}

std::string read_friend_user_name(Settings& settings, int slot) {
    // The empty default differs from the table row's "..........", so an unset friend reads as no
    // user name.
    return settings.ReadSetting(friend_button_key(slot), "");
}

}  // namespace vask
