// The chat's settings: the name and the options that save themselves when
// they change, the ringer's two boxes, the port and time-out dialogs, and
// clearing the address history.
#include "chat/chat_session.h"

#include "app/settings_loader.h"
#include "chat/chat_text.h"
#include "desktop/trim.h"

namespace vask {

namespace {

constexpr const char* kAppTitle = "Vask";
constexpr const char* kNotValid = "You did not enter a valid number...";

// The first question of both dialogs: Yes/No, No the default.
bool confirmed(Desktop& desktop, const std::string& text) {
    MessageBoxRequest ask{text, "Change Chat Port Settings", MessageButtons::YesNo, MessageIcon::Critical,
                          1};
    return desktop.message_box(ask) == MessageAnswer::Yes;
}

void tell(Desktop& desktop, const std::string& text) { desktop.message_box({text, kAppTitle}); }

// The input box's answer without blanks at either end, when it is a whole
// number from min to max; else "" (a cancelled box answers "" as well).
std::string asked_number(Desktop& desktop, const std::string& prompt, int min, int max) {
    std::string answer = trim_blanks(desktop.input_box(prompt, kAppTitle, ""));
    return whole_number(answer, min, max) ? answer : std::string();
}

}  // namespace

void ChatSession::connect_settings_controls() {
    c_.chattxtName->on_change = [this] { settings_.WriteSetting("chatName", c_.chattxtName->text()); };
    c_.chatchkEcho->on_click = [this] {
        settings_.WriteSetting("chatEcho", check_box_text(c_.chatchkEcho->value()));
    };
    c_.chatchkLineFeed->on_click = [this] {
        settings_.WriteSetting("chatLineFeed", check_box_text(c_.chatchkLineFeed->value()));
    };
    c_.chatchkRinger->on_click = [this] { on_ringer_click(); };
    c_.chatchkRingOn->on_click = [this] {
        ringer.StopRinger();
        settings_.WriteSetting("chatRingOn", check_box_text(c_.chatchkRingOn->value()));
    };
    c_.chattxtPort->on_dbl_click = [this] { ChangePortDialog(); };
    c_.chattxtTimeout->on_dbl_click = [this] { ChangeTimeoutDialog(); };
    c_.chatlblAddress->on_dbl_click = [this] { ClearAddressHistory(); };
}

void ChatSession::on_ringer_click() {
    ringer.StopRinger();
    settings_.WriteSetting("Ringer", check_box_text(c_.chatchkRinger->value()));
    // "Ring Until Answer" only means something while "Ringer" is checked.
    c_.chatchkRingOn->set_visible(c_.chatchkRinger->checked());
}

void ChatSession::ChangePortDialog() {
    if (!confirmed(desktop_, "You are about to change the port settings... Do you want to continue ?"))
        return;
    const std::string port =
        asked_number(desktop_, "Enter a number between 1 and 30000 The Default setting is 12480", 1, 30000);
    if (port.empty()) return tell(desktop_, kNotValid);
    c_.chattxtPort->set_text(port);
    write_trimmed_setting(settings_, "chatPort", c_.chattxtPort->text());
    // The listener keeps its port until the next start.
    c_.chatcmdConnect->set_enabled(false);
    tell(desktop_, "The port setting was changed to " + c_.chattxtPort->text() +
                       " Due to the nature of this setting you must exit and restart the Vask program ...");
}

void ChatSession::ChangeTimeoutDialog() {
    if (!confirmed(desktop_,
                   "You are about to change the Socket Timeout  settings... Do you want to continue ?"))
        return;
    const std::string seconds =
        asked_number(desktop_, "Enter a number between 2 and 60 The Default setting is 20", 2, 60);
    if (seconds.empty()) return tell(desktop_, kNotValid);
    c_.chattxtTimeout->set_text(seconds);
    write_trimmed_setting(settings_, "chatTimeout", c_.chattxtTimeout->text());
}

void ChatSession::ClearAddressHistory() {
    desktop_.beep();
    MessageBoxRequest ask{"Do you wish to clear the Address list ?", "Clear Address list...",
                          MessageButtons::YesNo, MessageIcon::Question, 1};
    if (desktop_.message_box(ask) != MessageAnswer::Yes) return;
    c_.chattxtIPAddress->clear();
    c_.chattxtIPAddress->set_text("127.0.0.1");
}

}  // namespace vask
