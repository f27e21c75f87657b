#pragma once
// The window's own controls: the tab control (each page's struct holds its
// page), the two buttons below it, the tray menu and the status bar, whose
// panels every subsystem writes through the window.
#include "desktop/controls.h"

namespace vask {

struct ShellControls {
    TabControl* SSTab1 = nullptr;
    Button* cmdTray = nullptr;
    Button* cmdExit = nullptr;
    Menu* mnuMain = nullptr;
    MenuItem* mnuAutoOnline = nullptr;
    MenuItem* mnuAutoOffline = nullptr;
    MenuItem* mnuOpen = nullptr;
    MenuItem* mnuRefreshIP = nullptr;
    MenuItem* mnuCopyToClipboard = nullptr;
    MenuItem* mnuExit = nullptr;
    // On the "Vask" page: panel 1 the FTP connection state, 2 a clock, 3 the log.
    StatusBar* vaskStatus = nullptr;
};

}  // namespace vask
