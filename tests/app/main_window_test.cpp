/*
 * Drives the whole main window through the test fixture: start() builds the window from the fake
 * settings store, c() reaches its controls, and desktop records each platform call, message box
 * and tray icon state. The MainWindowTest cases check start-up from stored values, keys, Exit and
 * Close, centring and tab-change rules. TrayTest feeds notification-icon messages through the
 * form's mouse-move handler. WindowSocketsTest opens real loopback connections to the HTTP and
 * Kelu sockets, then checks which of them a tab change or unload closes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/settings_keys.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

using MainWindowTest = WindowTest;

// The check boxes that start-up loads from the store.
std::vector<CheckBox*> loaded_check_boxes(Form& form) {
    std::vector<CheckBox*> boxes;
    // Keeps only the settings rows stored as check boxes and finds each control by its name and
    // array index.
    for (const SettingKey& row : setting_keys())
        if (row.encoding == SettingEncoding::CheckBox)
            boxes.push_back(static_cast<CheckBox*>(form.find(std::string(row.control), row.index)));
    return boxes;
}

TEST_F(MainWindowTest, FirstStartWithAnEmptyStore) {
    start();
    EXPECT_EQ(c().shell.vaskStatus->panel(1).text, "Disconnected");
    EXPECT_FALSE(c().shell.cmdTray->visible());
    EXPECT_EQ(c().shell.SSTab1->tab(), 0);
    EXPECT_TRUE(window->form.visible());
    EXPECT_EQ(window->form.caption().rfind("Vask = ", 0), 0u) << window->form.caption();
    for (CheckBox* box : loaded_check_boxes(window->form)) EXPECT_EQ(box->value(), 0) << box->name();
    for (Button* button : c().kelu.kelucmdButton) EXPECT_EQ(button->caption(), "..........");
    EXPECT_EQ(c().vask.vaskcmdActionButton->caption(), "Connect");
    EXPECT_FALSE(c().vask.vaskcmdActionButton->enabled());
    EXPECT_FALSE(c().alive.aliveTimer1->running());
    // Sorted so the comparison does not depend on the order in which start-up wrote the keys.
    std::vector<std::string> keys = settings.written_keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"chatName", "httpBgFileName", "http_Server",
                                              "httptxtHtmMessage1", "httptxtHtmMessage2",
                                              "httptxtHtmMessage3", "httptxtHtmMessage4"}));
}

TEST_F(MainWindowTest, StoredTrayShowsTheButtonAndHidesTheWindowInTheTray) {
    settings.values["Tray"] = "1";
    start();
    EXPECT_TRUE(c().shell.cmdTray->visible());
    EXPECT_TRUE(desktop.icon_present);
    // The icon's tip text mirrors the window caption.
    EXPECT_EQ(desktop.icon.tip_text(), window->form.caption());
    EXPECT_FALSE(window->form.visible());
    EXPECT_FALSE(desktop.in_task_list);
}

TEST_F(MainWindowTest, WithoutANotificationAreaTheTrayKeepsTheWindowShown) {
    settings.values["Tray"] = "1";
    desktop.has_notification_area = false;
    start();
    EXPECT_TRUE(window->form.visible());
    EXPECT_TRUE(desktop.in_task_list);
}

TEST_F(MainWindowTest, CheckBoxKeyHoldingAWordLeavesTheBoxClear) {
    // Only "1" checks a box: "yes" and an empty value leave it clear, and neither raises a message
    // box.
    settings.values["Tray"] = "yes";
    settings.values["KeluClipboard"] = "";
    settings.values["chatEcho"] = "1";
    start();
    EXPECT_EQ(c().vask.vaskchkTray->value(), 0);
    EXPECT_EQ(c().kelu.keluchkClipboard->value(), 0);
    EXPECT_EQ(c().chat.chatchkEcho->value(), 1);
    EXPECT_TRUE(desktop.message_boxes.empty());
}

TEST_F(MainWindowTest, StoredValuesReachTheirControls) {
    settings.values["FTP_Server"] = "ftp.example.org";
    settings.values["User"] = "joe";
    // The number in the key selects button 11; every other button keeps its dotted placeholder.
    settings.values["KeluuserVar11"] = "Anna";
    settings.values["chatName"] = "Joe";
    start();
    EXPECT_EQ(c().vask.vaskHostname->text(), "ftp.example.org");
    EXPECT_EQ(c().vask.vaskUserName->text(), "joe");
    EXPECT_EQ(c().kelu.kelucmdButton[11]->caption(), "Anna");
    EXPECT_EQ(c().kelu.kelucmdButton[0]->caption(), "..........");
    EXPECT_EQ(c().chat.chattxtName->text(), "Joe");
}

TEST_F(MainWindowTest, EscEndsAtOnceAndNothingElseRuns) {
    settings.values["AutoOffline"] = "1";
    start();
    desktop.calls.clear();
    settings.writes.clear();
    int key = 27;
    // With AutoOffline stored, Esc still records only end_program: nothing is written to the
    // store, and the form is not unloaded.
    window->form.on_key_down(key, 0);
    EXPECT_TRUE(window->ended());
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"end_program 0"}));
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_FALSE(window->form.unloaded());
}

TEST_F(MainWindowTest, OtherKeysDoNothing) {
    start();
    int key = 13;
    window->form.on_key_down(key, 0);
    EXPECT_FALSE(window->ended());
}

TEST_F(MainWindowTest, ExitRemovesTheTrayIconThenEnds) {
    settings.values["Tray"] = "1";
    start();
    desktop.calls.clear();
    c().shell.cmdExit->click();
    EXPECT_TRUE(window->ended());
    EXPECT_TRUE(window->form.unloaded());
    EXPECT_FALSE(desktop.icon_present);
    ASSERT_FALSE(desktop.calls.empty());
    // The tray icon is deleted before anything else, and end_program is the last call and is made
    // only once.
    EXPECT_EQ(desktop.calls.front().rfind("notify_icon delete", 0), 0u);
    EXPECT_EQ(desktop.calls.back(), "end_program 0");
    EXPECT_EQ(desktop.count("end_program"), 1);
}

TEST_F(MainWindowTest, ClosingTheWindowRunsUnloadWithoutTheOfflinePublish) {
    settings.values["AutoOffline"] = "1";
    start();
    window->form.close();
    EXPECT_TRUE(window->ended());
    EXPECT_FALSE(c().shell.mnuAutoOffline->checked());  // Exit would have checked it
}

TEST_F(MainWindowTest, ExitWithOfflineOnShutdownChecksTheOfflineItem) {
    settings.values["AutoOffline"] = "1";
    start();
    c().shell.mnuAutoOnline->set_checked(true);
    c().shell.mnuExit->click();
    EXPECT_TRUE(c().shell.mnuAutoOffline->checked());
    EXPECT_FALSE(c().shell.mnuAutoOnline->checked());
    EXPECT_TRUE(window->ended());
}

TEST_F(MainWindowTest, WindowIsCentredEachTimeItIsShown) {
    // The screen size is given in the same units as the form's position, 15 per pixel here.
    desktop.screen = {800 * 15, 600 * 15};
    start();
    Form& form = window->form;
    // Left is half the spare width, (screen width - client width) / 2, and top is half the spare
    // height.
    EXPECT_EQ(form.left(), (800 * 15 - form.client_width) / 2);
    EXPECT_EQ(form.top(), (600 * 15 - form.client_height) / 2);
    form.hide();
    // The window is hidden and moved to the corner, so reopening must centre it again, this time
    // on the new screen size.
    form.move(0, 0);
    desktop.screen = {1024 * 15, 768 * 15};
    c().shell.mnuOpen->click();
    EXPECT_EQ(form.left(), (1024 * 15 - form.client_width) / 2);
}

TEST_F(MainWindowTest, TabChangeAppliesTheBackgroundRuleOnTheHttpPage) {
    start();
    c().page_settings.httpchkBackground->set_value(1);
    // Tab 4 applies the rule: with Background checked, the colour box is disabled and the file box
    // enabled, and the reverse when it is clear.
    c().shell.SSTab1->set_tab(4);
    EXPECT_FALSE(c().page_settings.httptxtHtmBgColor->enabled());
    EXPECT_TRUE(c().page_settings.httpBgFileName->enabled());
    // Leaving for tab 0 first makes the next set_tab(4) a real change, so the rule runs again.
    c().shell.SSTab1->set_tab(0);
    c().page_settings.httpchkBackground->set_value(0);
    c().shell.SSTab1->set_tab(4);
    EXPECT_TRUE(c().page_settings.httptxtHtmBgColor->enabled());
    EXPECT_FALSE(c().page_settings.httpBgFileName->enabled());
}

TEST_F(MainWindowTest, SelectingKeluCancelsAPendingFriendStore) {
    start();
    // A pending friend store is StoreMode set with keluTimer1 running; selecting the Kelu tab
    // clears both.
    window->friends().StoreMode = true;
    c().kelu.keluTimer1->set_interval(500);
    c().kelu.keluTimer1->set_enabled(true);
    c().shell.SSTab1->set_tab(1);
    EXPECT_FALSE(window->friends().StoreMode);
    EXPECT_FALSE(c().kelu.keluTimer1->running());
}

// The notification-area icon sends its mouse messages as the x coordinate.
class TrayTest : public WindowTest {
protected:
    // x is scaled by kTwipsPerPixel so that, in pixels, it equals the icon message.
    void notify(int message) { window->form.on_mouse_move(0, 0, message * kTwipsPerPixel, 0); }
};

TEST_F(TrayTest, OnlyLeftDoubleClickAndRightButtonUpAct) {
    settings.values["Tray"] = "1";
    start();
    // None of these five messages shows the window or opens the menu.
    for (int message : {512, 513, 514, 516, 518}) notify(message);
    EXPECT_FALSE(window->form.visible());
    EXPECT_EQ(desktop.count("popup_menu"), 0);
    // 517 opens mnuMain as a popup, and 515 shows the window; 515 is also kept as the last
    // message.
    notify(517);
    EXPECT_EQ(desktop.count("popup_menu mnuMain"), 1);
    notify(515);
    EXPECT_TRUE(window->form.visible());
    EXPECT_EQ(window->tray.last_message(), 515u);
}

TEST_F(TrayTest, ASecondRightClickWhileTheMenuIsOpenOpensNothing) {
    settings.values["Tray"] = "1";
    start();
    // The chosen item's action runs while the menu is open; it delivers
    // another right-click, as the icon would.
    c().shell.mnuRefreshIP->on_click = [&] { notify(517); };
    desktop.menu_choices = {"mnuRefreshIP"};
    notify(517);
    // Only the outer popup opens, and the busy flag is cleared once the menu returns.
    EXPECT_EQ(desktop.count("popup_menu"), 1);
    EXPECT_FALSE(window->tray.busy());
}

TEST_F(TrayTest, NothingActsWhileTheWindowIsMinimized) {
    settings.values["Tray"] = "1";
    start();
    window->form.set_window_state(Form::WindowState::Minimized);
    // While the window is minimized, even the message that shows the window does nothing.
    notify(515);
    EXPECT_FALSE(window->form.visible());
}

TEST_F(TrayTest, ModifyWithoutAnIconChangesNothing) {
    start();
    // Without a tray icon, a caption update still issues one modify call, but no icon appears.
    window->show_address_caption(window->publisher().address_caption());
    EXPECT_FALSE(desktop.icon_present);
    EXPECT_EQ(desktop.count("notify_icon modify"), 1);
}

TEST_F(TrayTest, TrayButtonAgainDoesNotAddASecondIcon) {
    settings.values["Tray"] = "1";
    start();
    c().shell.mnuOpen->click();
    c().shell.cmdTray->click();
    EXPECT_FALSE(window->form.visible());
    // Tray after Open issues a second add; it is refused, and the one icon stays.
    EXPECT_EQ(desktop.count("notify_icon add"), 2);  // the second is refused
    EXPECT_TRUE(desktop.icon_present);
}

}  // namespace
}  // namespace vask::test

namespace vask::test {
namespace {

// Tab change and unload against real connections on loopback.
class WindowSocketsTest : public WindowTest {
protected:
    Socket listener{loop};
    std::vector<std::unique_ptr<Socket>> peers;

    void SetUp() override {
        // Bound to loopback only; the window's sockets connect to this listener's port.
        listener.set_bind_address("127.0.0.1");
        ASSERT_EQ(listener.listen(), 0);
        listener.set_blocking(false);
    }
    void connect(Socket& socket) {
        ASSERT_EQ(socket.connect("127.0.0.1", listener.local_port()), 0);
        // Asserted because each row below depends on both fetch sockets being open before the tab
        // changes.
        ASSERT_TRUE(socket.connected());
    }
    void connect_both() {
        connect(window->page_check().httpSocket1);
        connect(window->friends().keluSocket1);
    }
};

TEST_F(WindowSocketsTest, EachPageClosesTheFetchesItDoesNotOwn) {
    struct Row {
        int tab;
        bool http_open_after;
        bool kelu_open_after;
    };
    const Row rows[] = {
        {1, false, true},   // "Kelu" keeps its own friend lookup
        {0, false, false},  // "Vask"
        {2, false, false},  // "Chat"
        {3, false, false},  // "Alive"
        {4, true, false},   // "HTTP" keeps its own page check
        {5, false, false},  // "About"
    };
    start();
    for (const Row& row : rows) {
        // Moves first to a different tab, tab 1 when the row is tab 0, so the next set_tab is
        // always a change and its closing rule runs.
        c().shell.SSTab1->set_tab(row.tab == 0 ? 1 : 0);
        connect_both();
        c().shell.SSTab1->set_tab(row.tab);
        EXPECT_EQ(window->page_check().httpSocket1.connected(), row.http_open_after) << "tab " << row.tab;
        EXPECT_EQ(window->friends().keluSocket1.connected(), row.kelu_open_after) << "tab " << row.tab;
        // Both sockets are closed after each row, so the next row starts with fresh connections.
        window->page_check().httpSocket1.disconnect();
        window->friends().keluSocket1.disconnect();
    }
}

TEST_F(WindowSocketsTest, UnloadClosesEveryConnectedSocketAfterRemovingTheIcon) {
    start();
    connect(window->publisher().vaskSocket1);
    connect_both();
    desktop.calls.clear();
    c().shell.cmdExit->click();
    EXPECT_FALSE(window->publisher().vaskSocket1.connected());
    EXPECT_FALSE(window->page_check().httpSocket1.connected());
    EXPECT_FALSE(window->friends().keluSocket1.connected());
    // The recorded calls are exactly these two, in this order: the icon delete with nothing after
    // it, then end_program.
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"notify_icon delete " + std::string(), "end_program 0"}));
}

}  // namespace
}  // namespace vask::test
