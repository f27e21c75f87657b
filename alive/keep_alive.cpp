// The keep-alive: the minute timer aliveTimer1, its counter, the delay box's
// rules and the page's "Save".
#include "alive/delay_rules.h"
#include "alive/time_keeper.h"
#include "app/settings_keys.h"
#include "app/settings_loader.h"

namespace vask {

void TimeKeeper::ApplyKeepAlive() {
    Timer& timer = *c_.aliveTimer1;
    if (c_.alivechkKeepAlive->checked()) {
        set_counter(0);
        timer.set_interval(minute_interval_ms);
        timer.set_enabled(true);
    } else {
        timer.set_interval(0);
        timer.set_enabled(false);
        set_counter(0);
    }
}

void TimeKeeper::set_counter(int value) {
    KeepAliveCounter = value;
    c_.alivetxtCounter->set_text(std::to_string(value));
}

// Once a minute while keep-alive is on: the N-th tick queries and starts the
// count again; the others count. A box that gives no whole delay (empty, a
// fraction, a word loaded at start-up) makes no query, and the count stops
// at the top of its range instead of overflowing.
void TimeKeeper::keep_alive_tick() {
    const std::optional<int> target = keep_alive_target(c_.alivetxtKeepAliveDelay->text());
    if (target && KeepAliveCounter == *target) {
        c_.aliveTimer1->set_enabled(false);  // so a long query is not entered again by the next tick
        std::shared_ptr<bool> alive = alive_;
        QueryTimeServer();  // enables the timer again when it ends
        if (!*alive) return;
        set_counter(0);
    } else if (KeepAliveCounter < kMaxKeepAliveCounter) {
        set_counter(KeepAliveCounter + 1);
    }
}

// Editing the delay switches keep-alive off: the restart is the user's.
void TimeKeeper::switch_keep_alive_off() {
    ApplyKeepAlive();
    c_.alivechkKeepAlive->set_value(0);  // whose click runs ApplyKeepAlive again: the timer stops
}

void TimeKeeper::delay_changed() {
    if (c_.alivechkKeepAlive->checked()) switch_keep_alive_off();
    TextBox& box = *c_.alivetxtKeepAliveDelay;
    if (!keep_alive_delay_accepted(box.text())) {
        // The focus cannot go into the box before the window is shown: a
        // refused value loaded at start-up stays as it is, without a beep.
        if (!window_shown()) return;
        box.set_focus();
        std::shared_ptr<bool> alive = alive_;
        box.set_text("");  // runs these steps once more when the text was not empty
        if (!*alive) return;
        desktop_.beep();
    }
    c_.alivecmdGetTime->set_enabled(!box.text().empty());
    set_counter(0);
}

void TimeKeeper::delay_clicked() {
    if (c_.alivechkKeepAlive->checked()) switch_keep_alive_off();
}

// "TimeServerName", "TimeServerAddress", "KeepAliveDelay", "KeepAlive",
// "Notify" and "SetSysTime", in this order: the rows of the first settings
// group after the "Vask" page's.
void TimeKeeper::save() {
    const auto page_keys = setting_keys(SettingsGroup::VaskAndAlivePages).subspan(vask_page_keys().size());
    store_setting_rows(settings_, *c_.page, page_keys);
}

}  // namespace vask
