#pragma once
// The controls of the "Chat" page: address and name, the two text panes,
// the session buttons, the options, the ringer and the port on the router.
#include "desktop/controls.h"

namespace vask {

struct ChatPageControls {
    TabPage* page = nullptr;
    Label* chatlblAddress = nullptr;
    ComboBox* chattxtIPAddress = nullptr;
    Label* chatlblName = nullptr;
    TextBox* chattxtName = nullptr;
    Image* chatImage1 = nullptr;
    TextBox* chattxtReceive = nullptr;
    TextBox* chattxtSend = nullptr;
    Label* chatlblStatuslbl = nullptr;
    Label* chatlblStatusSocket1 = nullptr;
    CheckBox* chatchkRingOn = nullptr;
    CheckBox* chatchkRinger = nullptr;
    Label* chatlblRingeronoff = nullptr;
    Label* chatlblTimeout = nullptr;
    TextBox* chattxtTimeout = nullptr;
    Label* chatlblPort = nullptr;
    TextBox* chattxtPort = nullptr;
    CheckBox* chatchkLineFeed = nullptr;
    CheckBox* chatchkEcho = nullptr;
    Button* chatcmdGreeting = nullptr;
    Button* chatcmdHello = nullptr;
    Button* chatcmdConnect = nullptr;
    Button* chatcmdTime = nullptr;
    Button* chatcmdReset = nullptr;
    Timer* chatRingerTimer = nullptr;
    CheckBox* chatchkPortMap = nullptr;
    Label* chatlblPortMap = nullptr;
};

}  // namespace vask
