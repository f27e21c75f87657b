#pragma once
// Every control of the window frmMain, grouped by page, under the names the
// rest of the program knows them by. declare_window() creates them all on the
// form with their captions, places, fonts, colours and design-time states;
// the handlers stay empty for their owners to fill in.
//
// Places are in twips relative to the parent. A tab page covers the whole tab
// control (its tab row included), so page-level places are relative to the
// top-left corner of SSTab1.
//
// The structs hold nothing but control pointers (single ones and std::array
// of them); the sockets and the state live with the subsystems.
#include "app/pages/about_controls.h"
#include "app/pages/alive_controls.h"
#include "app/pages/chat_controls.h"
#include "app/pages/http_controls.h"
#include "app/pages/kelu_controls.h"
#include "app/pages/shell_controls.h"
#include "app/pages/vask_controls.h"
#include "desktop/event_loop.h"
#include "desktop/form.h"

namespace vask {

struct WindowControls {
    ShellControls shell;
    VaskPageControls vask;
    KeluPageControls kelu;
    ChatPageControls chat;
    AlivePageControls alive;
    HttpPageControls http;
    PageSettingsControls page_settings;  // on the "HTTP" page
    AboutPageControls about;
};

// Declares every control of the window on form, which must be the form named
// "frmMain" (a form's name is given when it is made): caption "Vask", client
// area 7680 x 5736 twips, the program icon, and the controls above in their
// design-time state. No handler is set and no timer is left running.
WindowControls declare_window(Form& form, EventLoop& loop);

}  // namespace vask
