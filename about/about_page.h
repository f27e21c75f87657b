#pragma once
// The about page: program information, the memory figure, the home-page line
// and the help text shown in place of the frame.
#include "app/pages/about_controls.h"
#include "app/subsystem.h"

namespace vask {

class AboutPage : public Subsystem {
public:
    // copy_address is "Copy IP to Clipboard" of the "Kelu" page: a click on
    // the home-page line copies it only while that box is checked.
    AboutPage(const SubsystemServices& services, AboutPageControls& controls, const CheckBox& copy_address);
    AboutPage(const AboutPage&) = delete;
    AboutPage& operator=(const AboutPage&) = delete;

    // The total physical memory, shown each time the page is selected.
    void show_memory();
    // "Help" / "About": reads readme.txt afresh and shows the other view.
    void switch_views();

    void tab_selected(Tab tab) override;

private:
    void home_page_click();
    void home_page_double_click();

    EventLoop& loop_;
    Desktop& desktop_;
    AboutPageControls& c_;
    const CheckBox& copy_address_;
};

}  // namespace vask
