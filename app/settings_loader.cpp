/*
 * Moves values between the settings store and the window's controls, driven by rows of the
 * settings table. Loading reads each row's key with the row's default and hands the text to
 * assign, which picks the setter by the row's encoding and the control's kind. Storing goes the
 * other way: stored_text turns the control's value into text, and a row is written only when that
 * conversion fits. load_settings_group decides which rows each start-up group loads; the friend
 * buttons are kept apart in load_friend_buttons. Check-box states convert to and from decimal
 * text.
 */
#include "app/settings_loader.h"

#include <charconv>
#include <exception>
#include <optional>

#include "desktop/controls.h"
#include "desktop/trim.h"

namespace vask {
namespace {

// Only spaces and tabs count; a newline or carriage return is kept and makes the check-box text
// invalid.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

void assign(Control& control, SettingEncoding encoding, const std::string& value) {
    switch (encoding) {
    case SettingEncoding::Text:
        // A Text row fits only text and combo boxes; any other kind is left unchanged.
        if (control.kind() == ControlKind::TextBox) static_cast<TextBox&>(control).set_text(value);
        else if (control.kind() == ControlKind::ComboBox) static_cast<ComboBox&>(control).set_text(value);
        break;
    case SettingEncoding::CheckBox:
        if (control.kind() == ControlKind::CheckBox) {
            int state = check_box_state(value);
            // A state of -1 means the stored text was not 0, 1 or 2, so the box keeps what it
            // holds.
            if (state >= 0) static_cast<CheckBox&>(control).set_value(state);
        }
        break;
    case SettingEncoding::Caption:
        // Set on any kind of control, with no kind check.
        control.set_caption(value);
        break;
    }
}

// The control's value as the encoding stores it; nothing for a kind it does not fit.
std::optional<std::string> stored_text(const Control& control, SettingEncoding encoding) {
    switch (encoding) {
    case SettingEncoding::Text:
        if (control.kind() == ControlKind::TextBox) return static_cast<const TextBox&>(control).text();
        if (control.kind() == ControlKind::ComboBox) return static_cast<const ComboBox&>(control).text();
        return std::nullopt;
    case SettingEncoding::CheckBox:
        if (control.kind() != ControlKind::CheckBox) return std::nullopt;
        return check_box_text(static_cast<const CheckBox&>(control).value());
    case SettingEncoding::Caption:
        return control.caption();
    }
    // Reached only for a value outside the three enumerators.
    return std::nullopt;
}

}  // namespace

void store_setting_rows(Settings& settings, const Control& root, std::span<const SettingKey> rows) {
    for (const SettingKey& row : rows) {
        // Index -1 for controls that are not array elements; the search covers root and everything
        // inside it.
        const Control* control = root.find_descendant(std::string(row.control), row.index);
        if (!control) continue;
        // A row whose encoding does not fit the control's kind yields nothing and writes nothing.
        if (auto text = stored_text(*control, row.encoding)) settings.WriteSetting(std::string(row.key), *text);
    }
}

void load_setting_rows(Settings& settings, Form& form, std::span<const SettingKey> rows) {
    for (const SettingKey& row : rows) {
        // A failing value is skipped; the rest still load.
        try {
            Control* control = form.find(std::string(row.control), row.index);
            if (!control) continue;
            assign(*control, row.encoding,
                   settings.ReadSetting(std::string(row.key), std::string(row.default_value)));
        } catch (const std::exception&) {
        }
    }
}

void load_settings_group(Settings& settings, Form& form, SettingsGroup group) {
    switch (group) {
    case SettingsGroup::VaskAndAlivePages:
    case SettingsGroup::HttpPage:
        load_setting_rows(settings, form, setting_keys(group));
        // Groups A and C load all their rows in table order.
        break;
    case SettingsGroup::FriendsAndChat:
        // Only the options; the twelve button captions come from load_friend_buttons, one step
        // earlier.
        load_setting_rows(settings, form, friend_and_chat_option_keys());
        break;
    case SettingsGroup::FriendAddresses:
        break;
    }
}

void load_friend_buttons(Settings& settings, Form& form) {
    load_setting_rows(settings, form, friend_button_keys());
}

std::string check_box_text(int value) { return std::to_string(value); }

int check_box_state(std::string_view stored) {
    std::string_view text = trimmed(stored);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so " +2 " gives 2, while "1x", "", "+", "-1" and
    // "3" all give -1.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return -1;
    return value >= 0 && value <= 2 ? value : -1;
}


void write_trimmed_setting(Settings& settings, const std::string& key, std::string_view text) {
    settings.WriteSetting(key, trim_blanks(text));
}

}  // namespace vask
