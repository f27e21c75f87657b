/*
 * Wires the "HTTP" page's address box and buttons to the retrieval, swaps the retrieval view for
 * the settings frame, and closes the socket's connection when another page is selected.
 * httpSocket1 is declared before fetch_, so it already exists when fetch_ is built on it with this
 * object as its reports.
 */
#include "pagecheck/page_check.h"

namespace vask {

PageCheck::PageCheck(const SubsystemServices& services, HttpPageControls& controls, Frame& settings_frame)
    : httpSocket1(services.loop),
      settings_(services.settings),
      shell_(services.shell),
      c_(controls),
      settings_frame_(settings_frame),
      fetch_(httpSocket1, *this) {
    connect_handlers();
}

void PageCheck::connect_handlers() {
    TextBox* host = c_.httptxtHostname;
    // Saved on every change; "Retrieve" is there for any address but none
    // (and stays off while a retrieval runs, which turns it on at its end).
    host->on_change = [this, host] {
        // Each keystroke writes the setting; the button's state is left alone while retrieving_,
        // since the retrieval's end enables it.
        settings_.WriteSetting("http_Server", host->text());
        if (!retrieving_) c_.httpcmdRetrieveButton->set_enabled(!host->text().empty());
    };
    // Focusing the box selects its whole text, so typing replaces the old address.
    host->on_got_focus = [host] { host->select(0, int(host->text().size())); };
    // Enter runs the retrieval and still reaches the box.
    host->on_key_press = [this](int& key_ascii) {
        if (key_ascii == 13) RetrievePage();
    };
    c_.httpcmdRetrieveButton->on_click = [this] { RetrievePage(); };
    c_.httpcmdSetup->on_click = [this] { ToggleSetupView(); };
}

void PageCheck::tab_selected(Tab tab) {
    if (tab != Tab::Http) unload();
}

void PageCheck::unload() {
    // Only a live connection is closed, so calling this on an idle page does nothing.
    if (httpSocket1.connected()) httpSocket1.disconnect();
}

void PageCheck::ToggleSetupView() {
    HttpSetupMode = !HttpSetupMode;
    if (HttpSetupMode) {
        c_.httptxtSourceView->set_visible(false);
        c_.httptxtHostname->set_visible(false);
        c_.httplblLabel1->set_visible(false);
        // Retrieve stays off in setup; leaving setup enables it whatever the address box holds.
        c_.httpcmdRetrieveButton->set_enabled(false);
        settings_frame_.set_visible(true);
        c_.httpcmdSetup->set_caption("Hide Setup");
    } else {
        settings_frame_.set_visible(false);
        c_.httplblLabel1->set_visible(true);
        c_.httptxtHostname->set_visible(true);
        c_.httptxtSourceView->set_visible(true);
        c_.httpcmdRetrieveButton->set_enabled(true);
        c_.httpcmdSetup->set_caption("Show Setup");
    }
}

void PageCheck::status(const std::string& text) { c_.httplblError->set_caption(text); }

// The busy pointer covers the whole application, not only this page.
void PageCheck::set_busy(bool busy) { shell_.set_busy_pointer(Shell::PointerScope::Application, busy); }

void PageCheck::focus_address() { c_.httptxtHostname->set_focus(); }

}  // namespace vask
