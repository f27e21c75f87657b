// The keep-alive: the minute timer and its counter, the delay box's rules
// with their beeps, the start-up exception, and "Save". Ticks are driven by
// hand or through a shortened interval: no test waits for minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/current_dir.h"
#include "support/temp_dir.h"
#include "support/time_server.h"
#include "support/window_fixture.h"

namespace vask {
namespace {

using namespace std::chrono;

// Members are built in declaration order: dir exists before here changes into it. On teardown,
// here restores the old directory before dir is removed.
class KeepAliveTest : public test::WindowTest {
protected:
    test::TempDir dir;
    test::CurrentDir here{dir.path()};
    // Queries go to a port where nothing listens: each fails at once, and
    // its "No Data Available..." shows that it was made.
    std::string nobody = test::fresh_time_server_address();

    AlivePageControls& a() { return c().alive; }
    TimeKeeper& keeper() { return window->time_keeper(); }

    // The address is set before start, so even a query made during start-up goes to the silent
    // port.
    void start_window() {
        settings.values["TimeServerAddress"] = nobody;
        start();
    }
    // One minute tick; true when it made a query.
    bool tick() {
        // The caption is reset first, so "No Data Available..." afterwards can only come from a
        // query made during this tick.
        a().alivelblLocalTime->set_caption("-");
        a().aliveTimer1->on_timer();
        return a().alivelblLocalTime->caption() == "No Data Available...";
    }
    // The delay typed over the box's whole text, key by key.
    void type_delay(const std::string& keys) {
        TextBox& box = *a().alivetxtKeepAliveDelay;
        // Selecting the whole text makes the first typed key replace it, as a user's typing over a
        // selection would.
        box.select(0, int(box.text().size()));
        box.type(keys);
    }
};

TEST_F(KeepAliveTest, TheCounterCountsToTheDelayAndTheNthTickQueries) {
    struct Case {
        const char* delay;
        std::vector<std::string> counters;  // after each tick
        std::vector<bool> queried;
    };
    // A delay of 1 queries on every tick and the counter stays at 0. A delay of 3 counts 1, 2,
    // then queries on the third tick and falls back to 0.
    const Case cases[] = {
        {"1", {"0", "0", "0"}, {true, true, true}},
        {"3", {"1", "2", "0", "1", "2", "0"}, {false, false, true, false, false, true}},
    };
    start_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("delay ") + c.delay);
        a().alivetxtKeepAliveDelay->set_text(c.delay);
        a().alivechkKeepAlive->set_value(1);
        EXPECT_EQ(a().aliveTimer1->interval(), 60000);
        EXPECT_TRUE(a().aliveTimer1->running());
        EXPECT_EQ(a().alivetxtCounter->text(), "0");
        for (std::size_t i = 0; i < c.counters.size(); ++i) {
            EXPECT_EQ(tick(), c.queried[i]) << "tick " << i + 1;
            EXPECT_EQ(a().alivetxtCounter->text(), c.counters[i]) << "tick " << i + 1;
            EXPECT_TRUE(a().aliveTimer1->running()) << "the query enables the timer again";
        }
        // Unchecking stops the timer and zeroes its interval, so the next row starts from a
        // stopped timer.
        a().alivechkKeepAlive->set_value(0);
        EXPECT_FALSE(a().aliveTimer1->running());
        EXPECT_EQ(a().aliveTimer1->interval(), 0);
    }
}

TEST_F(KeepAliveTest, GetTimeStartsTheCountAgain) {
    start_window();
    // With a delay of 5, two ticks leave the counter at 2, well short of a query.
    a().alivetxtKeepAliveDelay->set_text("5");
    a().alivechkKeepAlive->set_value(1);
    tick();
    tick();
    EXPECT_EQ(keeper().keep_alive_counter(), 2);
    a().alivecmdGetTime->click();
    EXPECT_EQ(a().alivetxtCounter->text(), "0");
    EXPECT_EQ(keeper().keep_alive_counter(), 0);
}

TEST_F(KeepAliveTest, NoWholeDelayMakesNoQueryAndTheCounterStaysInRange) {
    start_window();
    // Neither "" nor "2.5" is a whole delay. The counter keeps rising but stops at 32767, and
    // ticking five past it shows that it stays there.
    for (const char* delay : {"", "2.5"}) {
        SCOPED_TRACE(std::string("delay \"") + delay + "\"");
        a().alivetxtKeepAliveDelay->set_text(delay);
        a().alivechkKeepAlive->set_value(1);
        bool queried = false;
        // tick() stands left of ||, so it runs on every pass, even once queried is true.
        for (int i = 0; i < 32767 + 5; ++i) queried = tick() || queried;
        EXPECT_FALSE(queried);
        EXPECT_EQ(a().alivetxtCounter->text(), "32767");
        EXPECT_EQ(keeper().keep_alive_counter(), 32767);
        a().alivechkKeepAlive->set_value(0);
    }
}

TEST_F(KeepAliveTest, TheDelayBoxRules) {
    struct Case {
        const char* what;
        const char* before;
        std::string typed;  // keys typed over the whole text; "\b" deletes
        int beeps;
        const char* after;
        bool get_time_enabled;
    };
    // Refused input empties the box and disables Get Time. Accepted input, even the fraction,
    // keeps Get Time enabled.
    const Case cases[] = {
        {"a delay of 1", "20", "1", 0, "1", true},
        {"240, the largest", "20", "240", 0, "240", true},
        {"a fraction passes", "20", "2.5", 0, "2.5", true},
        {"300: refused at its last key", "20", "300", 2, "", false},
        {"0", "20", "0", 2, "", false},
        {"a letter", "20", "a", 2, "", false},
        {"deleting the last character", "5", "\b", 1, "", false},
    };
    start_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a().alivetxtKeepAliveDelay->set_text(c.before);
        // Get Time is enabled first, so a false afterwards can only come from the typing.
        a().alivecmdGetTime->set_enabled(true);
        a().alivechkKeepAlive->set_value(1);
        // With a delay of 20 or 5, one tick leaves the counter at 1. A "0" after typing therefore
        // shows that editing reset it.
        tick();  // the counter away from 0 (2 and more never query here)
        const int beeps_before = desktop.count("beep");
        type_delay(c.typed);
        EXPECT_EQ(desktop.count("beep") - beeps_before, c.beeps);
        EXPECT_EQ(a().alivetxtKeepAliveDelay->text(), c.after);
        EXPECT_EQ(a().alivecmdGetTime->enabled(), c.get_time_enabled);
        EXPECT_EQ(a().alivetxtCounter->text(), "0");
        // Editing the delay switches keep-alive off.
        EXPECT_FALSE(a().alivechkKeepAlive->checked());
        EXPECT_FALSE(a().aliveTimer1->running());
    }
}

TEST_F(KeepAliveTest, AClickIntoTheDelayBoxSwitchesKeepAliveOff) {
    start_window();
    a().alivechkKeepAlive->set_value(1);
    ASSERT_TRUE(a().aliveTimer1->running());
    tick();
    // The click switches keep-alive off and resets the counter, but leaves the delay text "20" as
    // it was.
    a().alivetxtKeepAliveDelay->click();
    EXPECT_FALSE(a().alivechkKeepAlive->checked());
    EXPECT_FALSE(a().aliveTimer1->running());
    EXPECT_EQ(a().aliveTimer1->interval(), 0);
    EXPECT_EQ(a().alivetxtCounter->text(), "0");
    EXPECT_EQ(a().alivetxtKeepAliveDelay->text(), "20");
    // With keep-alive off a click changes nothing.
    a().alivetxtKeepAliveDelay->click();
    EXPECT_FALSE(a().alivechkKeepAlive->checked());
    EXPECT_EQ(desktop.count("beep"), 0);
}

TEST_F(KeepAliveTest, StartUpLoadsARefusedDelayAsItIsAndStartsKeepAlive) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    // Refused values ("abc", "", "500") appear as stored, without a beep, and keep-alive still
    // starts with the one-minute interval.
    for (const Case& c : {Case{"abc", "abc"}, Case{"", ""}, Case{"500", "500"}, Case{"7", "7"}}) {
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
        // The recorded calls are cleared, so the beep count covers only this row's start.
        desktop.calls.clear();
        settings.values["KeepAliveDelay"] = c.stored;
        settings.values["KeepAlive"] = "1";
        start_window();
        EXPECT_EQ(a().alivetxtKeepAliveDelay->text(), c.shown);
        EXPECT_EQ(desktop.count("beep"), 0);
        EXPECT_TRUE(a().alivecmdGetTime->enabled());
        EXPECT_TRUE(a().alivechkKeepAlive->checked()) << "the delay is loaded before KeepAlive";
        EXPECT_TRUE(a().aliveTimer1->running());
        EXPECT_EQ(a().aliveTimer1->interval(), 60000);
        EXPECT_EQ(a().alivetxtCounter->text(), "0");
    }
}

TEST_F(KeepAliveTest, TheMinuteTimerQueriesThroughTheLoop) {
    start_window();
    // The shortened interval is set before the box is checked, since the timer's interval is taken
    // at that moment.
    keeper().minute_interval_ms = 20;  // a "minute" of 20 ms
    a().alivetxtKeepAliveDelay->set_text("2");
    a().alivechkKeepAlive->set_value(1);
    EXPECT_EQ(a().aliveTimer1->interval(), 20);
    // With a delay of 2, the second short tick queries and resets the counter to 0. The next tick
    // makes it 1.
    ASSERT_TRUE(
        loop.wait_until([&] { return a().alivelblLocalTime->caption() == "No Data Available..."; }, 10'000));
    EXPECT_EQ(a().alivetxtCounter->text(), "0");
    EXPECT_TRUE(a().aliveTimer1->running());
    ASSERT_TRUE(loop.wait_until([&] { return a().alivetxtCounter->text() == "1"; }, 10'000));
}

TEST_F(KeepAliveTest, SaveWritesTheSixKeysInOrder) {
    start_window();
    a().alivetxtKeepAliveDelay->set_text("15");
    a().alivechkNotify->set_value(1);
    // Clearing the writes leaves only those made by Save for the comparison.
    settings.writes.clear();
    a().alivecmdSave->click();
    const std::vector<std::pair<std::string, std::string>> expected{{"TimeServerName", "NTP Pool"},
                                                                    {"TimeServerAddress", nobody},
                                                                    {"KeepAliveDelay", "15"},
                                                                    {"KeepAlive", "0"},
                                                                    {"Notify", "1"},
                                                                    {"SetSysTime", "0"}};
    EXPECT_EQ(settings.writes, expected);
    // Nothing changed: the same six again.
    settings.writes.clear();
    a().alivecmdSave->click();
    // A second Save with nothing changed still writes all six keys again, in the same order.
    EXPECT_EQ(settings.writes, expected);
}

}  // namespace
}  // namespace vask
