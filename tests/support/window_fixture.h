#pragma once
// A whole main window on the headless desktop and loop, with settings in
// memory: the fixture of the window's tests. Tests reach each subsystem
// through the window (window->publisher(), ...).
#include <gtest/gtest.h>

#include <memory>

#include "about/about_page.h"
#include "alive/time_keeper.h"
#include "app/main_window.h"
#include "chat/chat_session.h"
#include "friends/friend_lookup.h"
#include "pagecheck/page_check.h"
#include "publish/publisher.h"
#include "desktop/controls.h"
#include "desktop/headless_desktop.h"
#include "desktop/poll_loop.h"
#include "support/ftp_server.h"
#include "support/memory_settings.h"

namespace vask::test {

class WindowTest : public ::testing::Test {
protected:
    PollLoop loop;
    HeadlessDesktop desktop;
    MemorySettings settings;
    std::unique_ptr<MainWindow> window;
    // Where the chat listens and calls from: a loopback address of this
    // test's own, never every address of the machine.
    std::string chat_address = fresh_loopback_address();
    // The router "Open Port on Router" asks: none unless a test gives one
    // (a scripted router on loopback), so that no test ever asks this
    // machine's real gateway or multicasts for UPnP devices.
    PortMapperOptions port_map = no_router();

    static PortMapperOptions no_router() {
        PortMapperOptions options;
        options.gateway = "none";
        options.order = {MapProtocol::pcp, MapProtocol::natpmp};
        return options;
    }

    MainWindow& start() {
        window = std::make_unique<MainWindow>(loop, desktop, settings);
        window->chat().set_local_address(chat_address);
        window->chat().port_mapper().options = port_map;
        window->load();
        return *window;
    }
    WindowControls& c() { return window->c; }
};

}  // namespace vask::test
