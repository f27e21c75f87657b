#pragma once
// The about page: program information, the memory figure and the help text.
#include "app/pages/about_controls.h"
#include "app/subsystem.h"

namespace vask {

class AboutPage : public Subsystem {
public:
    AboutPage(const SubsystemServices& services, AboutPageControls& controls);
    AboutPage(const AboutPage&) = delete;
    AboutPage& operator=(const AboutPage&) = delete;

    // The total physical memory, shown each time the page is selected.
    void show_memory();

    void tab_selected(Tab tab) override;

private:
    AboutPageControls& c_;
};

}  // namespace vask
