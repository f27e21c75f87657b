/*
 * Implements every Desktop call without a display. Each call appends one text line to calls for
 * tests to count or match, and most calls also record their effect in public fields. Dialogs and
 * popup menus take their answers from queues the test fills beforehand, using front entries first.
 * Notify-icon requests are accepted or refused the way a tray would.
 */
#include "desktop/headless_desktop.h"

#include <algorithm>
#include <ctime>

#include "desktop/controls.h"
#include "desktop/user_time_format.h"

namespace vask {

namespace {

MessageAnswer default_answer(const MessageBoxRequest& request) {
    static const std::vector<MessageAnswer> ok{MessageAnswer::Ok};
    static const std::vector<MessageAnswer> ok_cancel{MessageAnswer::Ok, MessageAnswer::Cancel};
    static const std::vector<MessageAnswer> yes_no{MessageAnswer::Yes, MessageAnswer::No};
    static const std::vector<MessageAnswer> yes_no_cancel{MessageAnswer::Yes, MessageAnswer::No,
                                                          MessageAnswer::Cancel};
    const std::vector<MessageAnswer>* buttons = &ok;
    switch (request.buttons) {
        case MessageButtons::Ok: buttons = &ok; break;
        case MessageButtons::OkCancel: buttons = &ok_cancel; break;
        case MessageButtons::YesNo: buttons = &yes_no; break;
        case MessageButtons::YesNoCancel: buttons = &yes_no_cancel; break;
    }
    // Clamps default_button into the button list: a negative value picks the first button, and too
    // large a value picks the last. For example, YesNo with default_button 5 gives index min(5, 1)
    // = 1, which is No.
    size_t index = std::min(size_t(std::max(request.default_button, 0)), buttons->size() - 1);
    return (*buttons)[index];
}

const char* message_name(NotifyIconMessage message) {
    switch (message) {
        case NotifyIconMessage::Add: return "add";
        case NotifyIconMessage::Modify: return "modify";
        case NotifyIconMessage::Delete: return "delete";
    }
    return "?";
}

}  // namespace

MessageAnswer HeadlessDesktop::message_box(const MessageBoxRequest& request) {
    calls.push_back("message_box " + request.title + ": " + request.text);
    message_boxes.push_back(request);
    // Each call uses up one scripted answer; once the queue is empty, the default button answers.
    if (message_answers.empty()) return default_answer(request);
    MessageAnswer answer = message_answers.front();
    message_answers.pop_front();
    return answer;
}

std::string HeadlessDesktop::input_box(const std::string& prompt, const std::string& title,
                                       const std::string& default_text) {
    calls.push_back("input_box " + title + ": " + prompt + " [" + default_text + "]");
    // With no scripted answer the box reports cancel, which is an empty string.
    if (input_answers.empty()) return "";
    std::string answer = input_answers.front();
    input_answers.pop_front();
    return answer;
}

void HeadlessDesktop::clipboard_clear() {
    calls.push_back("clipboard_clear");
    clipboard.clear();
}

void HeadlessDesktop::clipboard_set_text(const std::string& text) {
    calls.push_back("clipboard_set_text " + text);
    clipboard = text;
}

void HeadlessDesktop::beep() { calls.push_back("beep"); }

void HeadlessDesktop::set_busy_pointer(bool on) {
    calls.push_back(on ? "busy_pointer on" : "busy_pointer off");
    busy = on;
}

ScreenSize HeadlessDesktop::screen_size() { return screen; }

void HeadlessDesktop::remove_from_task_list() {
    calls.push_back("remove_from_task_list");
    in_task_list = false;
}

bool HeadlessDesktop::notify_icon(NotifyIconMessage message, const NotifyIconRecord& record) {
    calls.push_back(std::string("notify_icon ") + message_name(message) + " " + record.tip_text());
    bool ok = false;
    switch (message) {
        // Add needs a notification area and no icon already present, while Modify and Delete need
        // an icon present; a refused request changes no state.
        case NotifyIconMessage::Add: ok = has_notification_area && !icon_present; break;
        case NotifyIconMessage::Modify: ok = icon_present; break;
        case NotifyIconMessage::Delete: ok = icon_present; break;
    }
    if (!ok) return false;
    // Delete clears icon_present but leaves the last record in icon for the test to read.
    icon_present = message != NotifyIconMessage::Delete;
    if (message != NotifyIconMessage::Delete) icon = record;
    return true;
}

void HeadlessDesktop::popup_menu(Menu& menu) {
    calls.push_back("popup_menu " + menu.name());
    // With no choice queued, the menu closes and no handler runs.
    if (menu_choices.empty()) return;
    std::string choice = menu_choices.front();
    menu_choices.pop_front();
    // Only direct children are searched, and the item must match by name and be enabled and
    // visible. The queued choice is used up even when nothing matches, so "" or an unknown name
    // closes the menu without a click.
    for (Control* item : menu.children())
        if (item->name() == choice && item->enabled() && item->visible()) {
            item->click();
            return;
        }
}

void HeadlessDesktop::play_sound(const std::string& path) { calls.push_back("play_sound " + path); }

bool HeadlessDesktop::set_system_clock(SystemTime time, std::string& error) {
    // The requested time is logged as whole seconds since the epoch.
    calls.push_back("set_system_clock " +
                    std::to_string(std::chrono::system_clock::to_time_t(time)));
    // A refusal fills error with a fixed reason; an accepted call leaves error untouched.
    if (!clock_settable) error = "Operation not permitted";
    return clock_settable;
}

std::uint64_t HeadlessDesktop::total_physical_memory() { return physical_memory; }

bool HeadlessDesktop::start_program(const std::vector<std::string>& argv) {
    std::string line = "start_program";
    for (const auto& arg : argv) line += " " + arg;
    calls.push_back(line);
    // Nothing is started; the call always reports success.
    return true;
}

bool HeadlessDesktop::open_url(const std::string& url) {
    calls.push_back("open_url " + url);
    return url_opener_works;
}

SystemTime HeadlessDesktop::now() {
    // A default-constructed fixed_now (the epoch) means the real clock; any other value freezes
    // now() at that time.
    return fixed_now == SystemTime{} ? std::chrono::system_clock::now() : fixed_now;
}

std::string HeadlessDesktop::time_text(SystemTime time) { return user_time_text(time); }

std::string HeadlessDesktop::long_date_text(SystemTime time) { return user_long_date_text(time); }

void HeadlessDesktop::end_program(int status) {
    calls.push_back("end_program " + std::to_string(status));
    // Only records the status; the process keeps running, so the caller's code after end_program
    // still executes.
    ended_with = status;
}

int HeadlessDesktop::count(const std::string& prefix) const {
    // rfind(prefix, 0) == 0 is a starts-with test. For example, the prefix "notify_icon" counts
    // add, modify and delete calls alike, and an empty prefix counts every call.
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

}  // namespace vask
