#pragma once
// The controls of the "About" page: program information, the memory figure
// and the help text shown in place of the frame.
#include "desktop/controls.h"

namespace vask {

struct AboutPageControls {
    TabPage* page = nullptr;
    Frame* aboutfraFrame1 = nullptr;
    Label* aboutlblLabel3 = nullptr;
    Label* aboutlblLabel4 = nullptr;
    Label* aboutlblLabel5 = nullptr;
    Label* aboutlblLabel7 = nullptr;
    Label* aboutlblLabel6 = nullptr;
    Label* aboutlblTotalMem = nullptr;
    Image* aboutImage1 = nullptr;
    TextBox* abouttxtHelpWindow = nullptr;
    Button* aboutcmdHelp = nullptr;
};

}  // namespace vask
