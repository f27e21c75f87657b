/*
 * Checks the table of setting keys and the loader that copies stored settings into the main form's
 * controls. RecordingSettings keeps values in a map and logs every read with its default and every
 * write. FullForm builds the controls the table's rows name and logs each text, value or caption
 * change through the form's observer. The step test runs the loader's start-up steps in order and
 * compares each step's change log and read log with that step's rows, which pins both order and
 * defaults. Other tests cover the table's shape, defaults from an empty store, check-box parsing,
 * partial forms, a throwing handler and the writer helpers.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings_keys.h"
#include "app/settings_loader.h"
#include "desktop/controls.h"
#include "desktop/form.h"

namespace vask {
namespace {

// Settings in memory that record each read with the default it was given.
class RecordingSettings : public Settings {
public:
    // Stored values by exact key. std::map lookup is case-sensitive, so tests must use the table's
    // spelling of each key.
    std::map<std::string, std::string> values;
    // Every ReadSetting call in call order, as a (key, default) pair. The loader tests compare it
    // with the rows' key and default_value, which proves each row is asked once, in table order,
    // with its own default.
    std::vector<std::pair<std::string, std::string>> reads;
    // Every WriteSetting call in order, repeats of an equal value included. Loading is expected to
    // leave it empty.
    std::vector<std::pair<std::string, std::string>> writes;

    // The read is logged before the lookup, so a read that finds a stored value is still recorded
    // with the default it would have used.
    std::string ReadSetting(const std::string& key, const std::string& default_value) override {
        reads.emplace_back(key, default_value);
        auto found = values.find(key);
        return found == values.end() ? default_value : found->second;
    }
    void WriteSetting(const std::string& key, const std::string& value) override {
        writes.emplace_back(key, value);
        values[key] = value;
    }
};

// Formats a control as its name, or as name(index) when the index is 0 or more; for example,
// kelucmdButton with index 3 gives "kelucmdButton(3)". The expected lists in the step test are
// built in this same form.
std::string label(const Control& control) {
    return control.index() < 0 ? control.name()
                               : control.name() + "(" + std::to_string(control.index()) + ")";
}

// A form with a control for every row of the table, as the window has them,
// recording every value change in the order it happens.
struct FullForm {
    Form form{"frmMain"};
    std::vector<std::string> changes;

    // Adds one control per distinct control name and index, in table order, so rows that share a
    // control reuse it. Text rows get a TextBox, except vaskHostname, which gets a ComboBox.
    // CheckBox rows get a CheckBox, and Caption rows get a Button carrying the row's index, which
    // gives the friend buttons their kelucmdButton(n) labels.
    FullForm() {
        for (const SettingKey& row : setting_keys()) {
            std::string name(row.control);
            // A control already on the form for this name and index is not added again.
            if (form.find(name, row.index)) continue;
            switch (row.encoding) {
            case SettingEncoding::Text:
                if (name == "vaskHostname") form.add<ComboBox>(name, &form);
                else form.add<TextBox>(name, &form);
                break;
            case SettingEncoding::CheckBox: form.add<CheckBox>(name, &form); break;
            case SettingEncoding::Caption: form.add<Button>(name, &form, row.index); break;
            }
        }
        // Only Text, Value and Caption changes are logged, so the log lists assignments and
        // nothing else the form reports.
        form.set_observer([this](Control& control, Property what) {
            if (what == Property::Text || what == Property::Value || what == Property::Caption)
                changes.push_back(label(control));
        });
    }
    // Unchecked casts: the caller must name an existing control of that kind.
    TextBox& text(const char* name) { return static_cast<TextBox&>(*form.find(name)); }
    CheckBox& box(const char* name) { return static_cast<CheckBox&>(*form.find(name)); }
};

// The four group counts add up to the table's 66 rows (20 + 22 + 12 + 12).
TEST(SettingKeys, TableHasEveryKeyOnceInItsGroup) {
    EXPECT_EQ(setting_keys().size(), 66u);
    EXPECT_EQ(setting_keys(SettingsGroup::VaskAndAlivePages).size(), 20u);
    EXPECT_EQ(setting_keys(SettingsGroup::FriendsAndChat).size(), 22u);
    EXPECT_EQ(setting_keys(SettingsGroup::HttpPage).size(), 12u);
    EXPECT_EQ(setting_keys(SettingsGroup::FriendAddresses).size(), 12u);

    // Each lowercased key must be new in the set, so no two keys differ only in letter case.
    // find_setting_key given the lowercased key must return that very row, so lookup ignores case.
    std::set<std::string> lower;
    for (const SettingKey& row : setting_keys()) {
        std::string key(row.key);
        for (char& c : key) c = char(std::tolower((unsigned char)c));
        EXPECT_TRUE(lower.insert(key).second) << row.key;
        EXPECT_EQ(find_setting_key(key), &row);
    }
    EXPECT_EQ(find_setting_key("NoSuchKey"), nullptr);

    // Where each start-up step begins and ends.
    struct Run {
        std::span<const SettingKey> rows;
        const char *first, *last;
    } runs[] = {
        {setting_keys(SettingsGroup::VaskAndAlivePages), "FTP_Server", "SetSysTime"},
        {friend_button_keys(), "KeluuserVar0", "KeluuserVar11"},
        {friend_and_chat_option_keys(), "KeluClipboard", "chatPortMap"},
        {setting_keys(SettingsGroup::HttpPage), "http_Server", "httptxtHtmMessage4"},
        {setting_keys(SettingsGroup::FriendAddresses), "KeluHostName0", "KeluHostName11"},
    };
    // Checking both ends of every run catches a row moved across a step boundary, which would
    // change the order the loader reads in.
    for (const Run& run : runs) {
        EXPECT_EQ(run.rows.front().key, run.first);
        EXPECT_EQ(run.rows.back().key, run.last);
    }
}

// Row n of the buttons and row n of the addresses must both describe slot n. The button holds n in
// its control index and the address holds it in its slot field, each row with its own default, and
// the key helpers must name the same keys.
TEST(SettingKeys, NumberedKeysNameTheirSlot) {
    for (int n = 0; n < kFriendSlots; ++n) {
        const SettingKey& button = friend_button_keys()[std::size_t(n)];
        EXPECT_EQ(button.key, friend_button_key(n));
        EXPECT_EQ(button.control, "kelucmdButton");
        EXPECT_EQ(button.index, n);
        EXPECT_EQ(button.default_value, "..........");
        const SettingKey& host = setting_keys(SettingsGroup::FriendAddresses)[std::size_t(n)];
        EXPECT_EQ(host.key, friend_host_key(n));
        EXPECT_EQ(host.control, "kelutxtHostname");
        EXPECT_EQ(host.slot, n);
        EXPECT_EQ(host.default_value, "http://");
    }
    EXPECT_EQ(friend_button_key(0), "KeluuserVar0");
    EXPECT_EQ(friend_host_key(11), "KeluHostName11");
}

TEST(SettingKeys, FriendLookupReadsWithItsOwnDefaults) {
    RecordingSettings settings;
    EXPECT_EQ(read_friend_host_name(settings, 0), "http://");
    EXPECT_EQ(read_friend_user_name(settings, 0), "");
    settings.values["KeluHostName11"] = "http://friend.example/page.htm";
    settings.values["KeluuserVar11"] = "Alice";
    EXPECT_EQ(read_friend_host_name(settings, 11), "http://friend.example/page.htm");
    EXPECT_EQ(read_friend_user_name(settings, 11), "Alice");
}

// Stores a value for every row: "1" for check boxes and "stored <key>" otherwise, so each
// assignment is visible and traceable to its key.
TEST(SettingsLoader, EachStepAssignsItsRowsInTableOrder) {
    FullForm full;
    RecordingSettings settings;
    for (const SettingKey& row : setting_keys())
        settings.values[std::string(row.key)] =
            row.encoding == SettingEncoding::CheckBox ? "1" : "stored " + std::string(row.key);

    // Each step lists the rows it should touch. Group B expects only the friend-and-chat option
    // rows, because the button rows come from load_friend_buttons, and group D expects none.
    struct Step {
        const char* what;
        void (*load)(Settings&, Form&);
        std::span<const SettingKey> rows;
    } steps[] = {
        {"group A", [](Settings& s, Form& f) { load_settings_group(s, f, SettingsGroup::VaskAndAlivePages); },
         setting_keys(SettingsGroup::VaskAndAlivePages)},
        {"friend buttons", [](Settings& s, Form& f) { load_friend_buttons(s, f); }, friend_button_keys()},
        {"group B", [](Settings& s, Form& f) { load_settings_group(s, f, SettingsGroup::FriendsAndChat); },
         friend_and_chat_option_keys()},
        {"group C", [](Settings& s, Form& f) { load_settings_group(s, f, SettingsGroup::HttpPage); },
         setting_keys(SettingsGroup::HttpPage)},
        {"group D loads nothing", [](Settings& s, Form& f) { load_settings_group(s, f, SettingsGroup::FriendAddresses); },
         {}},
    };
    // Both logs are cleared before each step. Each comparison therefore shows that the step
    // assigned exactly its rows' controls and read exactly its rows' keys, in table order, and
    // nothing that belongs to another step.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        full.changes.clear();
        settings.reads.clear();
        step.load(settings, full.form);

        std::vector<std::string> controls;
        std::vector<std::pair<std::string, std::string>> reads;
        for (const SettingKey& row : step.rows) {
            controls.push_back(row.index < 0 ? std::string(row.control)
                                             : std::string(row.control) + "(" + std::to_string(row.index) + ")");
            reads.emplace_back(row.key, row.default_value);
        }
        EXPECT_EQ(full.changes, controls);
        EXPECT_EQ(settings.reads, reads);
    }
    // Loading only reads; nothing is written back to the store.
    EXPECT_TRUE(settings.writes.empty());
    // The combo box takes its text too.
    EXPECT_EQ(static_cast<ComboBox*>(full.form.find("vaskHostname"))->text(), "stored FTP_Server");
    EXPECT_EQ(full.form.find("kelucmdButton", 11)->caption(), "stored KeluuserVar11");
}

// With nothing stored, each control gets its row's default after all four loading steps, and no
// check box ends up checked.
TEST(SettingsLoader, AnEmptyStoreGivesTheDefaults) {
    FullForm full;
    RecordingSettings settings;
    load_settings_group(settings, full.form, SettingsGroup::VaskAndAlivePages);
    load_friend_buttons(settings, full.form);
    load_settings_group(settings, full.form, SettingsGroup::FriendsAndChat);
    load_settings_group(settings, full.form, SettingsGroup::HttpPage);

    EXPECT_EQ(full.text("vasktxtLocalFile").text(), "vask.htm");
    EXPECT_EQ(full.text("alivetxtTimeServerName").text(), kDefaultTimeServerName);
    EXPECT_EQ(full.text("alivetxtTimeServerAddress").text(), "pool.ntp.org");
    EXPECT_EQ(full.text("chattxtName").text(), "NoName");
    EXPECT_EQ(full.text("chattxtPort").text(), "12480");
    EXPECT_EQ(full.text("httptxtHtmMessage2").text(), "I'm using Vask for text based Chat");
    for (int n = 0; n < kFriendSlots; ++n)
        EXPECT_EQ(full.form.find("kelucmdButton", n)->caption(), "..........");
    for (const auto& control : full.form.controls()) {
        if (control->kind() == ControlKind::CheckBox) {
            EXPECT_EQ(static_cast<CheckBox&>(*control).value(), 0) << control->name();
        }
    }
}

// Each case gives the stored text and the box's expected value when it starts clear and when it
// starts checked. Trimmed "0", "1", "2" and "+1" are taken. Any other text, such as "3", "-1",
// "1x" or the overflowing run of nines, leaves the box as it was, which is why those rows read 0
// then 1.
TEST(SettingsLoader, CheckBoxTakesOnlyAStateItHas) {
    struct Case {
        const char* stored;
        int from_clear, from_checked;
    } cases[] = {
        {"1", 1, 1},    {"0", 0, 0},      {" 1 ", 1, 1},    {"\t0\t", 0, 0}, {"+1", 1, 1},
        {"2", 2, 2},    {"", 0, 1},       {"word", 0, 1},   {"1x", 0, 1},    {"1.0", 0, 1},
        {"0x1", 0, 1},  {"-1", 0, 1},     {"3", 0, 1},      {"+", 0, 1},     {"1 1", 0, 1},
        {"99999999999999999999", 0, 1},
    };
    for (const Case& c : cases) {
        for (int start : {0, 1}) {
            SCOPED_TRACE(std::string("\"") + c.stored + "\" from " + std::to_string(start));
            Form form("frmMain");
            auto& box = form.add<CheckBox>("vaskchkTray", &form);
            // Set before on_click is hooked, so the start state is not counted as a click.
            box.set_value(start);
            int clicks = 0;
            box.on_click = [&] { ++clicks; };
            RecordingSettings settings;
            settings.values["Tray"] = c.stored;
            load_settings_group(settings, form, SettingsGroup::VaskAndAlivePages);
            int expected = start == 0 ? c.from_clear : c.from_checked;
            EXPECT_EQ(box.value(), expected);
            // A taken value that differs from the start fires exactly one click; for example, "0"
            // from checked gives value 0 and one click. An equal or rejected value fires none.
            EXPECT_EQ(clicks, expected == start ? 0 : 1);
        }
    }
}

// Only slots with a stored name change; slot 1 keeps the button default.
TEST(SettingsLoader, FriendButtonsGetTheirSlotsCaption) {
    FullForm full;
    RecordingSettings settings;
    settings.values["KeluuserVar0"] = "Alice";
    settings.values["KeluuserVar11"] = "Zed";
    settings.values["KeluClipboard"] = "1";
    load_friend_buttons(settings, full.form);
    EXPECT_EQ(full.form.find("kelucmdButton", 0)->caption(), "Alice");
    EXPECT_EQ(full.form.find("kelucmdButton", 1)->caption(), "..........");
    EXPECT_EQ(full.form.find("kelucmdButton", 11)->caption(), "Zed");
    EXPECT_EQ(full.box("keluchkClipboard").value(), 0);  // the next step's
}

// A form that holds only some controls still loads. Absent controls are skipped, and a TextBox
// under a check-box row's name is left empty rather than given the stored "1".
TEST(SettingsLoader, APartialFormLoadsWhatItHas) {
    Form form("frmMain");
    auto& tray = form.add<CheckBox>("vaskchkTray", &form);
    auto& wrong_kind = form.add<TextBox>("vaskchkManual", &form);  // a check-box key
    auto& button = form.add<Button>("kelucmdButton", &form, 5);
    RecordingSettings settings;
    settings.values["Tray"] = "1";
    settings.values["Manual"] = "1";
    settings.values["KeluuserVar5"] = "Bob";
    load_settings_group(settings, form, SettingsGroup::VaskAndAlivePages);
    load_friend_buttons(settings, form);
    load_settings_group(settings, form, SettingsGroup::FriendsAndChat);
    load_settings_group(settings, form, SettingsGroup::HttpPage);
    EXPECT_EQ(tray.value(), 1);
    EXPECT_EQ(wrong_kind.text(), "");
    EXPECT_EQ(button.caption(), "Bob");
}

// A change handler that throws costs only its own row. The later chatPort row still gets its
// stored 4000 and chattxtTimeout its default of 20, so the exception does not escape the step.
TEST(SettingsLoader, AFailingHandlerSkipsOnlyItsValue) {
    FullForm full;
    full.text("chattxtName").on_change = [] { throw std::runtime_error("handler failed"); };
    RecordingSettings settings;
    settings.values["chatPort"] = "4000";
    load_settings_group(settings, full.form, SettingsGroup::FriendsAndChat);
    EXPECT_EQ(full.text("chattxtPort").text(), "4000");
    EXPECT_EQ(full.text("chattxtTimeout").text(), "20");
}

// check_box_state must undo check_box_text for each of the three states. write_trimmed_setting
// strips blanks and tabs at both ends, keeps inner ones ("1 2"), turns all-blank text into an
// empty value, and writes even when the trimmed value repeats the previous one.
TEST(SettingsWriters, EncodeAsTheLoaderReads) {
    for (int state : {0, 1, 2}) EXPECT_EQ(check_box_state(check_box_text(state)), state);
    EXPECT_EQ(check_box_text(1), "1");
    EXPECT_EQ(check_box_text(0), "0");

    RecordingSettings settings;
    for (const char* typed : {" 12480 ", "\t20\t", "12480", "   ", "1 2"})
        write_trimmed_setting(settings, "chatPort", typed);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"chatPort", "12480"}, {"chatPort", "20"}, {"chatPort", "12480"}, {"chatPort", ""}, {"chatPort", "1 2"}};
    EXPECT_EQ(settings.writes, expected);
}

}  // namespace
}  // namespace vask
