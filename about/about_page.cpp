#include "about/about_page.h"

namespace vask {

AboutPage::AboutPage(const SubsystemServices&, AboutPageControls& controls) : c_(controls) {}

// The figure arrives with the about page.
void AboutPage::show_memory() {}

void AboutPage::tab_selected(Tab tab) {
    if (tab == Tab::About) show_memory();
}

}  // namespace vask
