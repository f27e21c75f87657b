#include "pagecheck/page_check.h"

namespace vask {

PageCheck::PageCheck(const SubsystemServices& services, HttpPageControls& controls, Frame&)
    : httpSocket1(services.loop), settings_(services.settings), c_(controls) {
    TextBox* host = c_.httptxtHostname;
    host->on_change = [this, host] { settings_.WriteSetting("http_Server", host->text()); };
}

void PageCheck::tab_selected(Tab tab) {
    if (tab != Tab::Http) unload();
}

void PageCheck::unload() {
    if (httpSocket1.connected()) httpSocket1.disconnect();
}

}  // namespace vask
