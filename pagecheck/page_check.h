#pragma once
// The page check: the retrieval part of the "HTTP" page, which fetches the
// user's own page over its socket (httpSocket1) and shows its source.
#include "app/pages/http_controls.h"
#include "app/subsystem.h"
#include "net/socket.h"

namespace vask {

class PageCheck : public Subsystem {
public:
    // settings_frame is the page-settings frame that the setup view swaps in.
    PageCheck(const SubsystemServices& services, HttpPageControls& controls, Frame& settings_frame);
    PageCheck(const PageCheck&) = delete;
    PageCheck& operator=(const PageCheck&) = delete;

    // Any page but "HTTP" ends a running retrieval.
    void tab_selected(Tab tab) override;
    void unload() override;

    Socket httpSocket1;
    bool HttpSetupMode = false;

private:
    Settings& settings_;
    HttpPageControls& c_;
};

}  // namespace vask
