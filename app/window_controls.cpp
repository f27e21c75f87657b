#include "app/window_controls.h"

#include <stdexcept>

#include "app/pages/declare.h"

namespace vask {

using namespace pages;

WindowControls declare_window(Form& form, EventLoop& loop) {
    if (form.name() != "frmMain") throw std::invalid_argument("declare_window: the window is frmMain");
    form.set_caption("Vask");
    form.client_width = 7680;
    form.client_height = 5736;
    form.icon = kProgramIcon;
    // The window's font, Arial 7.8 pt, is the default of Font: nothing to set.

    Declare d(form, loop);
    WindowControls w;

    ShellControls& s = w.shell;
    s.SSTab1 = d.add<TabControl>("SSTab1", form, {36, 108, 7608, 5160});
    static constexpr const char* kPageCaptions[] = {"Vask", "Kelu", "Chat", "Alive", "HTTP", "About"};
    TabPage* pages[6] = {};
    for (int i = 0; i < 6; ++i)
        pages[i] = d.add<TabPage>("SSTab1Page", *s.SSTab1, {0, 0, 7608, 5160}, i).caption(kPageCaptions[i]);
    // The first page is selected: a new tab control starts on tab 0.

    // Shown by the "Tray" check box only; the box starts clear.
    s.cmdTray = d.add<Button>("cmdTray", form, {5112, 5328, 1092, 350}).caption("Tray").hidden();
    s.cmdExit = d.add<Button>("cmdExit", form, {6336, 5328, 1092, 350}).caption("Exit");

    // The tray icon's pop-up menu; hidden, so it never shows as a menu bar.
    s.mnuMain = d.add<Menu>("mnuMain", form, {}).caption("Menu").hidden();
    Menu& menu = *s.mnuMain;
    s.mnuAutoOnline = d.add<MenuItem>("mnuAutoOnline", menu, {}).caption("Online");
    s.mnuAutoOffline = d.add<MenuItem>("mnuAutoOffline", menu, {}).caption("Offline");
    s.mnuOpen = d.add<MenuItem>("mnuOpen", menu, {}).caption("Main");
    s.mnuRefreshIP = d.add<MenuItem>("mnuRefreshIP", menu, {}).caption("Refresh");
    s.mnuCopyToClipboard = d.add<MenuItem>("mnuCopyToClipboard", menu, {}).caption("Clipboard");
    s.mnuExit = d.add<MenuItem>("mnuExit", menu, {}).caption("Exit");

    vask_page(d, *pages[0], w.vask);
    status_bar(d, *pages[0], s);
    kelu_page(d, *pages[1], w.kelu);
    chat_page(d, *pages[2], w.chat);
    alive_page(d, *pages[3], w.alive);
    http_page(d, *pages[4], w.http, w.page_settings);
    about_page(d, *pages[5], w.about);

    // The keep-alive minute timer belongs to the window, not to a page; the
    // keep-alive logic gives it its interval when switched on.
    w.alive.aliveTimer1 = d.timer("aliveTimer1", form, 0, false);
    return w;
}

}  // namespace vask
