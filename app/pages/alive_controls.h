#pragma once
// The controls of the "Alive" page: time servers, the time shown and the
// keep-alive options, and the keep-alive minute timer, which sits on the
// window rather than on the page.
#include "desktop/controls.h"

namespace vask {

struct AlivePageControls {
    TabPage* page = nullptr;
    ListBox* alivelstTimeServer = nullptr;
    ListBox* alivelstTimeServerAddress = nullptr;
    TextBox* alivetxtTimeServerName = nullptr;
    TextBox* alivetxtTimeServerAddress = nullptr;
    Frame* alivefraFrame1 = nullptr;
    Label* alivelblLTLable = nullptr;
    Label* alivelblLocalTime = nullptr;
    Label* alivelblGMTLabel = nullptr;
    Label* alivelblGMTTime = nullptr;
    CheckBox* alivechkKeepAlive = nullptr;
    CheckBox* alivechkSetSysTime = nullptr;
    CheckBox* alivechkNotify = nullptr;
    CheckBox* alivechkBlocking = nullptr;
    TextBox* alivetxtKeepAliveDelay = nullptr;
    Label* alivelblInterval = nullptr;
    TextBox* alivetxtCounter = nullptr;
    Label* alivelblElapsed = nullptr;
    Button* alivecmdGetTime = nullptr;
    Button* alivecmdSave = nullptr;
    Button* alivecmdList = nullptr;
    Image* aliveImage1 = nullptr;
    Timer* aliveTimer1 = nullptr;
};

}  // namespace vask
