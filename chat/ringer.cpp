/*
 * Plays the chat ring through the desktop, repeating it on chatRingerTimer. The constructor wires
 * the timer to ring once more on each tick and the "Silence ringer" label to stop the repeat and
 * hide itself.
 */
#include "chat/ringer.h"

#include <filesystem>
#include <system_error>

#include "desktop/data_files.h"

namespace vask {

Ringer::Ringer(Desktop& desktop, ChatPageControls& controls) : desktop_(desktop), c_(controls) {
    c_.chatRingerTimer->on_timer = [this] { ring_once(); };
    c_.chatlblRingeronoff->on_click = [this] { StopRinger(); };
}

void Ringer::StartRinging() {
    ring_once();
    // The first ring always sounds; only the repeat and the label depend on "Ring Until Answer".
    if (!c_.chatchkRingOn->checked()) return;
    c_.chatRingerTimer->set_enabled(true);
    c_.chatlblRingeronoff->set_visible(true);
}

void Ringer::StopRinger() {
    c_.chatRingerTimer->set_enabled(false);
    c_.chatlblRingeronoff->set_visible(false);
}

void Ringer::stop_repeating() { c_.chatRingerTimer->set_enabled(false); }

void Ringer::ring_once() {
    const std::string path = find_data_file(sound_);
    // The error_code keeps a lookup failure from throwing; it then counts as a missing file and
    // the desktop beeps.
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) desktop_.play_sound(path);
    else desktop_.beep();
}

}  // namespace vask
