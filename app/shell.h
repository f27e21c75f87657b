#pragma once
// What a subsystem may ask of the window, and nothing more: the title as the
// error line, the busy pointer, showing the window, the address caption,
// selecting a tab page and the status-bar panels. The window implements it;
// tests may give a subsystem a recording stand-in.
#include <string>

#include "app/settings.h"
#include "desktop/desktop.h"
#include "desktop/event_loop.h"

namespace vask {

// The tab pages, by index.
enum class Tab { Vask = 0, Kelu = 1, Chat = 2, Alive = 3, Http = 4, About = 5 };

class Shell {
public:
    // The hourglass pointer over the window, or over the whole program. Each
    // is switched on its own; either one shows it.
    enum class PointerScope { Window, Application };

    virtual ~Shell() = default;

    // An error report: the window is shown (also out of the tray), then the
    // title reads "Error " + message until the next title.
    virtual void report_error(const std::string& message) = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_busy_pointer(PointerScope scope, bool busy) = 0;
    virtual void show_window() = 0;
    // The caption "Vask = " + address, as the title and as the tray icon's tip.
    virtual void show_address_caption(const std::string& caption) = 0;
    // Selects a tab page by index; the tab-change reaction runs as for a click.
    virtual void select_tab(Tab tab) = 0;
    // Panels are numbered from 1: 1 the FTP connection state, 3 the log line.
    virtual void set_status_panel(int panel, const std::string& text) = 0;
};

// What every subsystem is built with, besides the controls of its page.
struct SubsystemServices {
    EventLoop& loop;
    Desktop& desktop;
    Settings& settings;
    Shell& shell;
};

}  // namespace vask
