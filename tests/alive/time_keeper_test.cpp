// The "Alive" page's time query in the whole window: the server list, the
// choice of a server, "Get Time" with its labels, the failures, and the
// clock, against scripted servers on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/user_time_format.h"
#include "support/current_dir.h"
#include "support/fake_name_lookup.h"
#include "support/temp_dir.h"
#include "support/time_server.h"
#include "support/window_fixture.h"

namespace vask {
namespace {

using namespace std::chrono;
using test::TimeServer;

class TimeQueryTest : public test::WindowTest {
protected:
    test::TempDir dir;
    // Declared after dir so the temporary directory exists before it becomes the current directory
    // the window reads TimeServer.txt from.
    test::CurrentDir here{dir.path()};

    AlivePageControls& a() { return c().alive; }
    TimeKeeper& keeper() { return window->time_keeper(); }

    void write_server_file(const std::string& bytes) {
        // Binary mode keeps the CR LF pairs exactly as written.
        std::ofstream(dir / "TimeServer.txt", std::ios::binary) << bytes;
    }
    // Starts the window with the address box set to `server`.
    void start_with_server(const std::string& server) {
        settings.values["TimeServerAddress"] = server;
        start();
        // Set after start() on the started window's time client, so every query in these tests
        // uses these limits.
        keeper().time_client().limits = {2, 500, 2000};
    }
    std::vector<std::string> message_texts() const {
        std::vector<std::string> texts;
        for (const auto& box : desktop.message_boxes) texts.push_back(box.text);
        return texts;
    }
};

TEST_F(TimeQueryTest, TheTwoServerFileFillsTheListsAndTheChosenServerIsQueried) {
    auto second = TimeServer::scripted("[[{}]]");
    const std::string first = test::fresh_time_server_address();
    // The first address is never queried; only the chosen second entry's server counts requests.
    write_server_file(first + "\r\nExample One\r\n" + second->address() + "\r\nExample Two\r\n");
    start();
    EXPECT_EQ(a().alivelstTimeServer->list(), (std::vector<std::string>{"Example One", "Example Two"}));
    EXPECT_EQ(a().alivelstTimeServerAddress->list(), (std::vector<std::string>{first, second->address()}));
    // Nothing is chosen by loading: the boxes keep the stored (here default) server.
    EXPECT_EQ(a().alivelstTimeServer->list_index(), -1);
    EXPECT_EQ(a().alivetxtTimeServerName->text(), "NTP Pool");
    EXPECT_EQ(a().alivetxtTimeServerAddress->text(), "pool.ntp.org");

    // Choosing a name copies that entry's name and address into the boxes and moves the address
    // list to the same index.
    a().alivelstTimeServer->set_list_index(1);
    EXPECT_EQ(a().alivetxtTimeServerName->text(), "Example Two");
    EXPECT_EQ(a().alivetxtTimeServerAddress->text(), second->address());
    EXPECT_EQ(a().alivelstTimeServerAddress->list_index(), 1);

    a().alivecmdGetTime->click();
    EXPECT_EQ(second->requests().size(), 1u);
    // The client's own answer builds the expected captions, local and GMT, so the test does not
    // depend on the server's exact time.
    const SystemTime answered = keeper().time_client().answer().time;
    EXPECT_EQ(a().alivelblLocalTime->caption(), user_date_time_text(answered, false));
    EXPECT_EQ(a().alivelblGMTTime->caption(), user_date_time_text(answered, true));

    // "List" reads the file again and appends it.
    a().alivecmdList->click();
    // The two loaded entries plus the same two read again make four, with the second entry
    // repeated at index 3.
    EXPECT_EQ(a().alivelstTimeServer->list_count(), 4);
    EXPECT_EQ(a().alivelstTimeServerAddress->list_count(), 4);
    EXPECT_EQ(a().alivelstTimeServer->list()[3], "Example Two");
}

TEST_F(TimeQueryTest, GetTimeShowsWorkingAndComesBackWithTheRequestFinishedReport) {
    auto server = TimeServer::scripted("[[{}]]");
    start_with_server(server->address());
    std::vector<std::string> local_captions;
    // Records each caption change of the local-time label, so the label's intermediate text is
    // seen as well as its final text.
    window->form.set_observer([&](Control& control, Property what) {
        if (&control == a().alivelblLocalTime && what == Property::Caption)
            local_captions.push_back(control.caption());
    });
    a().alivecmdGetTime->click();
    ASSERT_EQ(local_captions.size(), 2u);
    EXPECT_EQ(local_captions[0], "Working...");
    EXPECT_EQ(local_captions[1], user_date_time_text(keeper().time_client().answer().time, false));
    // Enabled again only by the request-finished report, which follows from the loop.
    EXPECT_FALSE(a().alivecmdGetTime->enabled());
    loop.do_events();
    EXPECT_TRUE(a().alivecmdGetTime->enabled());
    EXPECT_TRUE(desktop.message_boxes.empty());
    // SetSysTime is not stored here, so the clock is left alone.
    EXPECT_EQ(desktop.count("set_system_clock"), 0);
}

TEST_F(TimeQueryTest, AFailedQueryShowsNoDataAndNotifiesOnlyWhenAsked) {
    // No server listens at this address, so the query fails at once.
    const std::string nobody = test::fresh_time_server_address();  // ICMP port unreachable
    for (bool notify : {false, true}) {
        SCOPED_TRACE(notify ? "Notify On Error checked" : "Notify On Error clear");
        settings.values["Notify"] = notify ? "1" : "0";
        // Sync is requested in both passes to show that the failure, not the setting, keeps the
        // clock unchanged.
        settings.values["SetSysTime"] = "1";
        // Each pass clears the recorded boxes and calls and starts the window again, so neither
        // pass sees the other's effects.
        desktop.message_boxes.clear();
        desktop.calls.clear();
        start_with_server(nobody);
        a().alivecmdGetTime->click();
        EXPECT_EQ(a().alivelblLocalTime->caption(), "No Data Available...");
        EXPECT_EQ(a().alivelblGMTTime->caption(), "No Data Available...");
        EXPECT_TRUE(a().alivecmdGetTime->enabled());
        EXPECT_TRUE(a().aliveTimer1->enabled());
        EXPECT_FALSE(a().aliveTimer1->running()) << "keep-alive is off: no interval";
        EXPECT_EQ(desktop.count("set_system_clock"), 0) << "a failed query never sets the clock";
        if (notify) {
            ASSERT_EQ(desktop.message_boxes.size(), 1u);
            EXPECT_EQ(desktop.message_boxes[0].text, "Connection refused");
            EXPECT_EQ(desktop.message_boxes[0].title, "Vask");
            EXPECT_EQ(desktop.message_boxes[0].buttons, MessageButtons::Ok);
        } else {
            EXPECT_TRUE(desktop.message_boxes.empty());
        }
    }
}

TEST_F(TimeQueryTest, SyncSetsTheClockOnceFromTheNumericAnswer) {
    // The server is an hour ahead of this clock.
    const std::int64_t ahead = system_clock::to_time_t(system_clock::now()) + 3600;
    auto server = TimeServer::scripted("[[{\"time\": " + std::to_string(ahead) + "}]]");
    settings.values["SetSysTime"] = "1";
    start_with_server(server->address());
    a().alivecmdGetTime->click();
    loop.do_events();  // the request-finished report shows the answer again
    ASSERT_EQ(desktop.count("set_system_clock"), 1);
    for (const std::string& call : desktop.calls) {
        // rfind at position 0 tests for the prefix; the 17 characters of "set_system_clock " are
        // then skipped to reach the number.
        if (call.rfind("set_system_clock ", 0) != 0) continue;
        const std::int64_t set_to = std::stoll(call.substr(17));
        // Three seconds cover the time that passes between reading now and setting the clock.
        EXPECT_NEAR(double(set_to), double(ahead), 3.0);
    }
    EXPECT_TRUE(desktop.message_boxes.empty());
}

TEST_F(TimeQueryTest, ARefusedClockIsReportedNeverPassedOver) {
    // Two scripted exchanges, one for each Get Time click below.
    auto server = TimeServer::scripted("[[{}], [{}]]");
    desktop.clock_settable = false;  // the headless desktop answers "Operation not permitted"
    settings.values["SetSysTime"] = "1";
    start_with_server(server->address());
    a().alivecmdGetTime->click();
    loop.do_events();
    // With Notify clear, the refusal goes only to the status bar's panel 3.
    EXPECT_EQ(c().shell.vaskStatus->panel(3).text, "Clock not set: Operation not permitted");
    EXPECT_TRUE(desktop.message_boxes.empty());

    // With Notify checked, the same refusal also raises exactly one message box.
    a().alivechkNotify->set_value(1);
    a().alivecmdGetTime->click();
    loop.do_events();
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Clock not set: Operation not permitted"});
}

TEST_F(TimeQueryTest, AStalledResolverKeepsTheWindowRunningAndFailsInBoundedTime) {
    test::FakeNameLookup resolver({}, test::FakeNameLookup::Mode::stall);
    start_with_server("stalled.vask.test");
    // Shorter limits for the stalled lookup; the failure must still arrive within the five seconds
    // checked below.
    keeper().time_client().limits = {1, 500, 400};
    int ticks = 0;
    // The timer is taken over only as a tick counter: each tick proves the event loop was pumped
    // during the click.
    a().aliveTimer1->on_timer = [&] { ++ticks; };  // any window timer: here the minute timer, fast
    a().aliveTimer1->set_interval(20);
    a().aliveTimer1->set_enabled(true);
    const auto start = steady_clock::now();
    a().alivecmdGetTime->click();
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    EXPECT_GE(ticks, 3) << "the loop ran while the name was looked up";
    EXPECT_EQ(a().alivelblLocalTime->caption(), "No Data Available...");
}

}  // namespace
}  // namespace vask
