#pragma once
// The controls of the "Kelu" page: the twelve friend buttons, the lookup
// status and options, and the setup frame.
#include <array>

#include "desktop/controls.h"

namespace vask {

struct KeluPageControls {
    TabPage* page = nullptr;
    Frame* kelufraStatus = nullptr;
    Label* kelulblStatus = nullptr;
    Frame* kelufraButtons = nullptr;
    std::array<Button*, 12> kelucmdButton{};
    Frame* kelufraSettings = nullptr;
    Button* kelucmdSetup = nullptr;
    Button* kelucmdAbort = nullptr;
    CheckBox* keluchkChat = nullptr;
    CheckBox* keluchkClipboard = nullptr;
    Frame* kelufraSetup = nullptr;
    Label* kelulblHostname = nullptr;
    TextBox* kelutxtHostname = nullptr;
    Label* kelulblName = nullptr;
    TextBox* kelutxtName = nullptr;
    Button* kelucmdMemory = nullptr;
    Image* keluImage1 = nullptr;
    TextBox* kelutxtSourceView = nullptr;
    Button* kelucmdRetrieve = nullptr;
    TextBox* kelutxtServerPort = nullptr;
    Timer* keluTimer1 = nullptr;
};

}  // namespace vask
