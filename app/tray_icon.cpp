/*
 * Keeps the notification-area icon's record and drives it through the desktop: ShowInTray adds it
 * and hides the window only after an add has succeeded, show_caption changes the tip, and
 * RemoveTrayIcon deletes it. The icon's mouse messages come through on_notification, which turns
 * the position back into a message number and acts on two of them.
 */
#include "app/tray_icon.h"

#include <cmath>

#include "desktop/controls.h"

namespace vask {

namespace {

constexpr std::uint32_t kWindowHandle = 1;  // stands for frmMain in the icon record
constexpr std::uint32_t kIconId = 1;
constexpr std::uint32_t kIconFlags = 7;          // message + icon + tip
constexpr std::uint32_t kCallbackMessage = 512;  // mouse move
constexpr std::uint32_t kProgramIcon = 1;
constexpr int kLeftDoubleClick = 515;
constexpr int kRightButtonUp = 517;

}  // namespace

TrayIcon::TrayIcon(Desktop& desktop, Form& window, Menu& menu)
    : desktop_(desktop), window_(window), menu_(menu) {}

void TrayIcon::fill_record(const std::string& tip) {
    record_.size = NotifyIconRecord::kSize;
    record_.window = kWindowHandle;
    record_.id = kIconId;
    record_.flags = kIconFlags;
    record_.callback_message = kCallbackMessage;
    record_.icon = kProgramIcon;
    record_.set_tip(tip);
}

void TrayIcon::ShowInTray(const std::string& caption) {
    fill_record(caption);
    // added_ stays set from an earlier add even if this add fails, so a repeated call still hides
    // the window.
    if (desktop_.notify_icon(NotifyIconMessage::Add, record_)) added_ = true;
    if (!added_) return;
    desktop_.remove_from_task_list();
    window_.hide();
}

void TrayIcon::show_caption(const std::string& caption) {
    fill_record(caption);
    desktop_.notify_icon(NotifyIconMessage::Modify, record_);
}

void TrayIcon::RemoveTrayIcon() {
    // A delete refills only the identifying fields.
    record_.size = NotifyIconRecord::kSize;
    record_.window = kWindowHandle;
    record_.id = kIconId;
    // added_ is cleared only when the delete succeeds.
    if (desktop_.notify_icon(NotifyIconMessage::Delete, record_)) added_ = false;
}

void TrayIcon::on_notification(int x_twips) {
    if (window_.window_state() != Form::WindowState::Normal) return;
    // Rounding the quotient recovers the pixel count even when the twips are not an exact
    // multiple.
    int message = int(std::lround(double(x_twips) / kTwipsPerPixel));
    last_message_ = std::uint32_t(message);
    // The message is recorded even when busy_ drops it.
    if (busy_) return;
    busy_ = true;
    if (message == kLeftDoubleClick) {
        window_.show();
    } else if (message == kRightButtonUp) {
        desktop_.popup_menu(menu_);
    }
    busy_ = false;
}

}  // namespace vask
