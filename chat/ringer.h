#pragma once
// The ringer that announces an incoming chat call: the sound once, or with
// "Ring Until Answer" at once and then every five seconds (chatRingerTimer)
// until something silences it, with "Silence ringer" shown meanwhile.
#include <string>

#include "app/pages/chat_controls.h"
#include "desktop/desktop.h"

namespace vask {

class Ringer {
public:
    Ringer(Desktop& desktop, ChatPageControls& controls);
    Ringer(const Ringer&) = delete;
    Ringer& operator=(const Ringer&) = delete;

    // An accepted call with "Ringer" checked: rings once, and keeps ringing
    // when "Ring Until Answer" is checked.
    void StartRinging();
    // Silent again: the repeat stops and "Silence ringer" is hidden.
    void StopRinger();
    // Only the repeat stops; "Silence ringer" keeps its visibility (Cancel,
    // a click in the receive box).
    void stop_repeating();

    // The sound file by bare name, found as the program's data files are
    // ("vask.wav"); tests name a missing one.
    void set_sound(const std::string& name) { sound_ = name; }

private:
    // "vask.wav" once, without waiting; the desktop's beep when the file is
    // not there, as the sound service itself would give.
    void ring_once();

    Desktop& desktop_;
    ChatPageControls& c_;
    std::string sound_ = "vask.wav";
};

}  // namespace vask
