#include "about/about_page.h"

#include "about/help_text.h"
#include "about/memory_figure.h"
#include "desktop/user_number_format.h"

namespace vask {

AboutPage::AboutPage(const SubsystemServices& services, AboutPageControls& controls,
                     const CheckBox& copy_address)
    : loop_(services.loop), desktop_(services.desktop), c_(controls), copy_address_(copy_address) {
    c_.aboutcmdHelp->on_click = [this] { switch_views(); };
    c_.aboutlblLabel5->on_click = [this] { home_page_click(); };
    c_.aboutlblLabel5->on_dbl_click = [this] { home_page_double_click(); };
}

void AboutPage::show_memory() {
    c_.aboutlblTotalMem->set_caption(
        memory_figure_text(desktop_.total_physical_memory(), user_thousands_separator()));
}

void AboutPage::switch_views() {
    loop_.do_events();
    // Read on every click, also on the way back: a changed file shows next time.
    c_.abouttxtHelpWindow->set_text(load_help_text());
    c_.abouttxtHelpWindow->set_visible(!c_.abouttxtHelpWindow->visible());
    c_.aboutfraFrame1->set_visible(!c_.aboutfraFrame1->visible());
    c_.aboutcmdHelp->set_caption(c_.aboutfraFrame1->visible() ? "Help" : "About");
}

void AboutPage::home_page_click() {
    if (!copy_address_.checked()) return;
    desktop_.clipboard_clear();
    desktop_.clipboard_set_text(c_.aboutlblLabel5->caption());
}

// The desktop's opener starts the user's default browser; there is no fixed
// browser path on this system. A failure is ignored, as a missing browser is.
void AboutPage::home_page_double_click() { desktop_.open_url(c_.aboutlblLabel5->caption()); }

void AboutPage::tab_selected(Tab tab) {
    if (tab == Tab::About) show_memory();
}

}  // namespace vask
