// The page buttons of the "Vask" page and the page settings of the "HTTP" page.
#include "app/settings_loader.h"
#include "publish/publisher.h"

namespace vask {

// Builds the status page from the "HTTP" page settings and wires the page buttons. create_page
// turns the pressed button off, hands write_status_page the page file name, the user name,
// callbacks for the address and the clock, and the settings, then turns the button back on and
// reports an error or, for an online page, checks the address for a private-address note.
// connect_page_buttons binds both page buttons and makes each settings control save itself under
// its own name on every click or change. apply_background_rule leaves only the background field
// that takes effect editable.
PageSettings Publisher::page_settings() const {
    const PageSettingsControls& c = page_;
    PageSettings settings;
    settings.background_image = c.httpchkBackground->checked();
    settings.image_file = c.httpBgFileName->text();
    settings.bg_color = c.httptxtHtmBgColor->text();
    settings.base_color = c.httptxtHtmBaseColor->text();
    settings.title_color = c.httptxtHtmTitleColor->text();
    settings.text_color = c.httptxtHtmTextColor->text();
    settings.rules = c.httpchkHRule->checked();
    settings.messages = {c.httptxtHtmMessage1->text(), c.httptxtHtmMessage2->text(),
                         c.httptxtHtmMessage3->text(), c.httptxtHtmMessage4->text()};
    return settings;
}

// The ActionScope holds back a note given by note_private_address until the outermost action has
// ended, so it is shown on panel 3 after the FTP log lines rather than lost among them.
bool Publisher::create_page(PageKind kind, Button& button) {
    ActionScope action(*this);
    button.set_enabled(false);
    auto read_clock = [this] {
        SystemTime now = desktop_.now();
        return std::pair{desktop_.time_text(now), desktop_.long_date_text(now)};
    };
    std::string published;  // the address the page carries, as last read
    // Each call stores what it returns, so the private-address note below is about the last
    // address handed to the page, not about one read again later.
    auto read_address = [this, &published] { return published = published_address(); };
    std::optional<std::string> error = write_status_page(kind, c_.vasktxtLocalFile->text(),
                                                         c_.vaskUserName->text(), read_address,
                                                         read_clock, page_settings());
    // The button comes back on before any report, whether or not the page was written.
    button.set_enabled(true);
    if (error) shell_.report_error(*error);
    else if (kind == PageKind::Online) note_private_address(published);
    return !error;
}

bool Publisher::create_online_page() { return create_page(PageKind::Online, *c_.vaskcmdCreateHTM); }

bool Publisher::create_offline_page() { return create_page(PageKind::Offline, *c_.vaskcmdCreateOUTHTM); }

void Publisher::apply_background_rule() {
    bool image = page_.httpchkBackground->checked();
    page_.httptxtHtmBgColor->set_enabled(!image);
    page_.httpBgFileName->set_enabled(image);
}

void Publisher::connect_page_buttons() {
    c_.vaskcmdCreateHTM->on_click = [this] { create_online_page(); };
    c_.vaskcmdCreateOUTHTM->on_click = [this] { create_offline_page(); };

    page_.httpchkBackground->on_click = [this] {
        apply_background_rule();
        settings_.WriteSetting("httpchkBackground", check_box_text(page_.httpchkBackground->value()));
    };
    page_.httpchkHRule->on_click = [this] {
        settings_.WriteSetting("httpchkHRule", check_box_text(page_.httpchkHRule->value()));
    };
    // Each box saves its whole text under its own name on every change.
    for (TextBox* box : {page_.httpBgFileName, page_.httptxtHtmBgColor, page_.httptxtHtmBaseColor,
                         page_.httptxtHtmTitleColor, page_.httptxtHtmTextColor, page_.httptxtHtmMessage1,
                         page_.httptxtHtmMessage2, page_.httptxtHtmMessage3, page_.httptxtHtmMessage4}) {
        // The pointer is captured by value, so each handler writes its own box, keyed by that
        // box's name.
        box->on_change = [this, box] { settings_.WriteSetting(box->name(), box->text()); };
    }
}

}  // namespace vask
