#pragma once
// The controls of the "HTTP" page. It serves two subsystems: the own-page
// retrieval (HttpPageControls) and, in the frame that takes its place while
// "Show Setup" is on, the settings of the generated status page
// (PageSettingsControls).
#include <array>

#include "desktop/controls.h"

namespace vask {

struct HttpPageControls {
    TabPage* page = nullptr;
    Label* httplblLabel1 = nullptr;
    TextBox* httptxtHostname = nullptr;
    TextBox* httptxtSourceView = nullptr;
    Label* httplblStatus = nullptr;
    Label* httplblError = nullptr;
    Image* httpImage1 = nullptr;
    Button* httpcmdSetup = nullptr;
    Button* httpcmdRetrieveButton = nullptr;
    TextBox* httptxtServerPort = nullptr;
};

struct PageSettingsControls {
    Frame* httpfraHtmPage = nullptr;
    CheckBox* httpchkBackground = nullptr;
    TextBox* httpBgFileName = nullptr;
    std::array<Label*, 5> httplblBgColor{};  // background, title, text, message colour; messages
    TextBox* httptxtHtmBgColor = nullptr;
    TextBox* httptxtHtmTitleColor = nullptr;
    TextBox* httptxtHtmTextColor = nullptr;
    TextBox* httptxtHtmBaseColor = nullptr;
    CheckBox* httpchkHRule = nullptr;
    TextBox* httptxtHtmMessage1 = nullptr;
    TextBox* httptxtHtmMessage2 = nullptr;
    TextBox* httptxtHtmMessage3 = nullptr;
    TextBox* httptxtHtmMessage4 = nullptr;
};

}  // namespace vask
