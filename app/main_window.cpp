#include "app/main_window.h"

#include "about/about_page.h"
#include "alive/time_keeper.h"
#include "app/settings_loader.h"
#include "chat/chat_session.h"
#include "friends/friend_lookup.h"
#include "pagecheck/page_check.h"
#include "publish/publisher.h"

namespace vask {

MainWindow::MainWindow(EventLoop& loop, Desktop& desktop, Settings& settings)
    : c(declare_window(form, loop)),
      tray(desktop, form, *c.shell.mnuMain),
      loop_(loop),
      desktop_(desktop),
      settings_(settings) {
    const SubsystemServices services{loop, desktop, settings, *this};
    publisher_ = std::make_unique<Publisher>(services, c.vask, c.page_settings);
    chat_ = std::make_unique<ChatSession>(services, c.chat);
    publisher_->set_router_address(chat_.get());
    friends_ = std::make_unique<FriendLookup>(services, c.kelu, *chat_);
    time_keeper_ = std::make_unique<TimeKeeper>(services, c.alive);
    page_check_ = std::make_unique<PageCheck>(services, c.http, *c.page_settings.httpfraHtmPage);
    about_ = std::make_unique<AboutPage>(services, c.about, *c.kelu.keluchkClipboard);
    // Selecting a page: the page check's and the friend lookup's sockets
    // close on every page but their own; "Kelu" cancels a pending store,
    // "HTTP" applies the background rule, "About" shows the memory figure.
    tab_change_order_ = {page_check_.get(), friends_.get(), publisher_.get(),
                         about_.get(),      chat_.get(),    time_keeper_.get()};
    // Closing: the FTP sockets, the chat sockets, the page check, the lookup.
    unload_order_ = {publisher_.get(), chat_.get(), page_check_.get(), friends_.get()};
    connect_handlers();
}

MainWindow::~MainWindow() = default;

void MainWindow::connect_handlers() {
    form.on_activate = [this] {
        // Centred each time it is shown; the size stays as it is.
        ScreenSize screen = desktop_.screen_size();
        form.move((screen.width_twips - form.client_width) / 2,
                  (screen.height_twips - form.client_height) / 2);
    };
    form.on_key_down = [this](int& key_code, int) {
        if (key_code == 27) end_now();
    };
    form.on_query_unload = [this](int&) { tray.RemoveTrayIcon(); };
    form.on_unload = [this] { on_unload(); };
    form.on_mouse_move = [this](int, int, int x, int) { tray.on_notification(x); };

    ShellControls& s = c.shell;
    s.SSTab1->on_tab_change = [this](int) { on_tab_change(); };
    s.cmdExit->on_click = [this] { ExitProgram(); };
    s.cmdTray->on_click = [this] { tray.ShowInTray(publisher_->address_caption()); };
    c.vask.vaskchkTray->on_click = [this] { c.shell.cmdTray->set_visible(c.vask.vaskchkTray->checked()); };

    s.mnuAutoOnline->on_click = [this] {
        publisher_->PublishOnline();
        c.shell.mnuAutoOffline->set_checked(false);
        c.shell.mnuAutoOnline->set_checked(true);
    };
    s.mnuAutoOffline->on_click = [this] {
        publisher_->PublishOffline();
        c.shell.mnuAutoOnline->set_checked(false);
        c.shell.mnuAutoOffline->set_checked(true);
    };
    s.mnuOpen->on_click = [this] { show_window(); };
    s.mnuRefreshIP->on_click = [this] { publisher_->RefreshLocalAddress(); };
    s.mnuCopyToClipboard->on_click = [this] { publisher_->copy_address_to_clipboard(); };
    s.mnuExit->on_click = [this] { ExitProgram(); };
}

void MainWindow::load() {
    const bool publish_online = run_startup_sequence();
    if (ended_) return;
    // The last step may have sent the window to the notification area.
    bool in_tray = c.vask.vaskchkTray->checked() && tray.added();
    if (!in_tray) show_window();
    // The start-up publish may wait long for a server (its probe, its delay,
    // a server that does not answer): it runs once the window is up, the
    // status bar showing how far it got.
    if (publish_online) {
        loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired() || ended_) return;
            publisher_->PublishOnline();
            if (alive.expired()) return;
            c.shell.mnuAutoOffline->set_checked(false);
            c.shell.mnuAutoOnline->set_checked(true);
        });
    }
}

bool MainWindow::run_startup_sequence() {
    // Each step that fails is skipped without a word; the window opens anyway.
    c.shell.cmdTray->set_visible(c.vask.vaskchkTray->checked());
    publisher_->LoadHostsList();
    publisher_->reset_connect_button();
    set_status_panel(1, "Disconnected");
    form.set_caption(publisher_->address_caption());
    load_settings_group(settings_, form, SettingsGroup::VaskAndAlivePages);
    time_keeper_->ApplyKeepAlive();
    load_friend_buttons(settings_, form);
    load_settings_group(settings_, form, SettingsGroup::FriendsAndChat);
    chat_->StartChatListener();  // which also starts ChatLastSocket at 0
    load_settings_group(settings_, form, SettingsGroup::HttpPage);
    // "Online On Startup" as it stands now; the publish itself follows the
    // last step (see load).
    const bool publish_online = c.vask.vaskchkAutoOnline->checked();
    time_keeper_->LoadTimeServerList();
    if (c.vask.vaskchkTray->checked()) tray.ShowInTray(publisher_->address_caption());
    return publish_online;
}

void MainWindow::on_tab_change() {
    const Tab tab = Tab(c.shell.SSTab1->tab());
    for (Subsystem* subsystem : tab_change_order_) subsystem->tab_selected(tab);
}

void MainWindow::ExitProgram() {
    if (ended_) return;
    if (c.vask.vaskchkAutoOffline->checked()) {
        publisher_->PublishOffline();
        c.shell.mnuAutoOffline->set_checked(true);
        c.shell.mnuAutoOnline->set_checked(false);
    }
    form.close();
    end_now();
}

void MainWindow::on_unload() {
    for (Subsystem* subsystem : unload_order_) subsystem->unload();
    // Closing the window by other means than Exit ends the program here.
    end_now();
}

void MainWindow::end_now() {
    if (ended_) return;
    ended_ = true;
    desktop_.end_program(0);
}

// --- Shell ---

void MainWindow::show_window() { form.show(); }

void MainWindow::report_error(const std::string& message) {
    show_window();
    form.set_caption("Error " + message);
}

void MainWindow::set_title(const std::string& title) { form.set_caption(title); }

void MainWindow::set_busy_pointer(PointerScope scope, bool busy) {
    bool was_busy = window_pointer_busy_ || application_pointer_busy_;
    (scope == PointerScope::Window ? window_pointer_busy_ : application_pointer_busy_) = busy;
    bool is_busy = window_pointer_busy_ || application_pointer_busy_;
    if (is_busy != was_busy) desktop_.set_busy_pointer(is_busy);
}

void MainWindow::show_address_caption(const std::string& caption) {
    form.set_caption(caption);
    tray.show_caption(caption);
}

void MainWindow::select_tab(Tab tab) { c.shell.SSTab1->set_tab(int(tab)); }

void MainWindow::set_status_panel(int panel, const std::string& text) {
    c.shell.vaskStatus->set_panel_text(panel, text);
}

}  // namespace vask
