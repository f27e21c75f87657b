#pragma once
// The notification-area icon: its record, adding it with the address caption
// as its tip, changing the tip, removing it, and the mouse messages the icon
// sends to the window (a left double-click shows the window, releasing the
// right button opens the tray menu).
#include <cstdint>
#include <string>

#include "desktop/desktop.h"
#include "desktop/form.h"
#include "desktop/notify_icon.h"

namespace vask {

class Menu;

class TrayIcon {
public:
    TrayIcon(Desktop& desktop, Form& window, Menu& menu);

    // Adds the icon with the caption as its tip; once an icon is there, the
    // program leaves the task list and the window hides. Without a
    // notification area the window stays shown: there would be no way back.
    void ShowInTray(const std::string& caption);
    // The caption as the tip of an icon that exists; nothing without one.
    void show_caption(const std::string& caption);
    void RemoveTrayIcon();
    // The window's mouse-move event, through which the icon's messages come:
    // the message number is the horizontal position in pixels.
    void on_notification(int x_twips);

    // Whether this program holds an icon now.
    bool added() const { return added_; }
    const NotifyIconRecord& record() const { return record_; }
    std::uint32_t last_message() const { return last_message_; }
    bool busy() const { return busy_; }

private:
    void fill_record(const std::string& tip);

    Desktop& desktop_;
    Form& window_;
    Menu& menu_;
    NotifyIconRecord record_;
    bool added_ = false;
    std::uint32_t last_message_ = 0;
    bool busy_ = false;  // guards against a second notification while one is handled
};

}  // namespace vask
