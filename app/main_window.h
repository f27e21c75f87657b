#pragma once
// The window frmMain, the composition root: it owns the form, its controls
// and one object per subsystem, runs the start-up steps, the tab-change
// reaction, Exit and unload, and calls the subsystems' named operations at
// those steps. It is the window interface (Shell) the subsystems are given.
#include <array>
#include <memory>
#include <string>

#include "app/settings.h"
#include "app/shell.h"
#include "app/subsystem.h"
#include "app/tray_icon.h"
#include "app/window_controls.h"
#include "desktop/desktop.h"
#include "desktop/event_loop.h"
#include "desktop/form.h"

namespace vask {

class AboutPage;
class ChatSession;
class FriendLookup;
class PageCheck;
class Publisher;
class TimeKeeper;

class MainWindow : public Shell {
public:
    MainWindow(EventLoop& loop, Desktop& desktop, Settings& settings);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Runs the start-up sequence, then shows the window unless it went to the
    // tray. With "Online On Startup" the online publish follows from the loop,
    // with the window already up.
    void load();
    // True once the program has ended (Esc, Exit, or the window closed).
    bool ended() const { return ended_; }
    // "Exit" and the tray menu's "Exit".
    void ExitProgram();

    // Shell.
    void report_error(const std::string& message) override;
    void set_title(const std::string& title) override;
    void set_busy_pointer(PointerScope scope, bool busy) override;
    void show_window() override;
    void show_address_caption(const std::string& caption) override;
    void select_tab(Tab tab) override;
    void set_status_panel(int panel, const std::string& text) override;

    Form form{"frmMain"};
    WindowControls c;
    TrayIcon tray;

    Publisher& publisher() { return *publisher_; }
    ChatSession& chat() { return *chat_; }
    FriendLookup& friends() { return *friends_; }
    TimeKeeper& time_keeper() { return *time_keeper_; }
    PageCheck& page_check() { return *page_check_; }
    AboutPage& about() { return *about_; }

private:
    void connect_handlers();
    // True when the online publish is due ("Online On Startup").
    bool run_startup_sequence();
    void on_tab_change();
    void on_unload();
    void end_now();

    EventLoop& loop_;
    Desktop& desktop_;
    Settings& settings_;
    bool ended_ = false;
    // Dropped with the window: work posted to the loop checks it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool window_pointer_busy_ = false;
    bool application_pointer_busy_ = false;

    std::unique_ptr<Publisher> publisher_;
    std::unique_ptr<ChatSession> chat_;
    std::unique_ptr<FriendLookup> friends_;
    std::unique_ptr<TimeKeeper> time_keeper_;
    std::unique_ptr<PageCheck> page_check_;
    std::unique_ptr<AboutPage> about_;
    // The order in which a change of tab page and the unload reach them.
    std::array<Subsystem*, 6> tab_change_order_{};
    std::array<Subsystem*, 4> unload_order_{};
};

}  // namespace vask
