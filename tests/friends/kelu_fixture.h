#pragma once
// The "Kelu" page with its friend lookup on its own: the window's controls on
// a form, the headless desktop and loop, settings in memory, a window
// interface that writes down what it is asked, and a chat that records the
// addresses it is asked to open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window_controls.h"
#include "chat/chat_opener.h"
#include "desktop/form.h"
#include "desktop/headless_desktop.h"
#include "desktop/poll_loop.h"
#include "friends/friend_lookup.h"
#include "support/memory_settings.h"

namespace vask::test {

class RecordingShell : public Shell {
public:
    std::vector<Tab> selected_tabs;
    bool busy = false;
    void report_error(const std::string&) override {}
    void set_title(const std::string&) override {}
    void set_busy_pointer(PointerScope, bool on) override { busy = on; }
    void show_window() override {}
    void show_address_caption(const std::string&) override {}
    void select_tab(Tab tab) override { selected_tabs.push_back(tab); }
    void set_status_panel(int, const std::string&) override {}
};

class FakeChat : public ChatOpener {
public:
    std::vector<std::string> opened;
    bool still_connected = false;  // a chat from before is still on
    bool open_chat(const std::string& address) override {
        opened.push_back(address);
        return !still_connected;
    }
};

class KeluTest : public ::testing::Test {
protected:
    KeluTest() {
        // Every caption the status label shows, in order.
        form.set_observer([this](Control& control, Property what) {
            if (&control == k.kelulblStatus && what == Property::Caption) shown.push_back(control.caption());
        });
    }

    // The friend's address typed into the setup frame, then the lookup.
    void look_up(const std::string& address) {
        k.kelutxtHostname->set_text(address);
        k.kelucmdRetrieve->click();
    }
    std::string status() const { return k.kelulblStatus->caption(); }
    bool shown_before_end(const std::string& caption) const {
        for (std::size_t i = 0; i + 1 < shown.size(); ++i)
            if (shown[i] == caption) return true;
        return false;
    }
    // The state every end of a lookup leaves.
    void expect_lookup_over() {
        EXPECT_TRUE(k.kelufraButtons->enabled());
        EXPECT_FALSE(k.kelucmdAbort->enabled());
        EXPECT_FALSE(shell.busy);
        EXPECT_FALSE(lookup.keluSocket1.connected());
    }

    PollLoop loop;
    HeadlessDesktop desktop;
    MemorySettings settings;
    RecordingShell shell;
    FakeChat chat;
    Form form{"frmMain"};
    WindowControls c = declare_window(form, loop);
    KeluPageControls& k = c.kelu;
    FriendLookup lookup{SubsystemServices{loop, desktop, settings, shell}, c.kelu, chat};
    std::vector<std::string> shown;
};

}  // namespace vask::test
