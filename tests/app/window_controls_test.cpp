/*
 * Tests the control tree that declare_window builds on a form and the loop it is given. The
 * fixture builds a fresh TimerLedger, a form named "frmMain" and the declared WindowControls for
 * each test. The tests check that struct members and form controls match one to one, and that
 * lookup by name and index works. They also check page order, that geometry stays inside parents,
 * that added controls do not overlap others, the starting states, and that no timer runs and no
 * handler is set.
 */
#include "app/window_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace vask {
namespace {

// A loop that only keeps account of the timers started on it.
class TimerLedger final : public EventLoop {
public:
    // Ids come from one rising counter. Only a positive interval puts the id in running, so a
    // zero-interval timer gets an id but never counts as running. The callback is dropped, so no
    // tick ever fires.
    Id start_timer(int interval_ms, Callback) override {
        Id id = next_++;
        if (interval_ms > 0) running.insert(id);
        return id;
    }
    // Erasing an id that is not in the set does nothing, so stopping a timer that was never
    // running is harmless.
    void stop_timer(Id timer) override { running.erase(timer); }
    // Watch ids share the timer counter, so no two ids of this loop are ever equal.
    Id watch_fd(int, bool, bool, FdCallback) override { return next_++; }
    void update_watch(Id, bool, bool) override {}
    void unwatch(Id) override {}
    void post(Callback) override {}
    void do_events() override {}
    // Checks done once and returns its answer at once, because this loop has nothing to run.
    bool wait_until(const std::function<bool()>& done, int) override { return done(); }
    void run() override {}
    void quit() override {}

    // Ids of timers started with a positive interval and not yet stopped. Tests read it directly.
    std::set<Id> running;

private:
    Id next_ = 1;
};

// A control with a negative index is not part of an array and shows its bare name. Array members
// show their index, as in "kelucmdButton(3)".
std::string label(const Control& c) {
    return c.index() < 0 ? c.name() : c.name() + "(" + std::to_string(c.index()) + ")";
}

class WindowControlsTest : public ::testing::Test {
protected:
    TimerLedger loop;
    Form form{"frmMain"};
    // Members are initialised in declaration order, so loop and form already exist when
    // declare_window runs.
    WindowControls c = declare_window(form, loop);

    // Throws instead of returning null, so a missing control ends the test with its name rather
    // than a null dereference.
    Control& named(const std::string& name, int index = -1) {
        Control* control = form.find(name, index);
        if (!control) throw std::runtime_error("no control " + name);
        return *control;
    }
};

// The struct is nothing but control pointers, so it can be walked slot by
// slot: each slot must be one control of the form, and each control of the
// form must have exactly one slot.
TEST_F(WindowControlsTest, MembersAndFormControlsMatchOneToOne) {
    // memcpy of the struct is only defined for a trivially copyable type. The size must be a whole
    // number of pointers so no trailing bytes are left out: 40 bytes on a 64-bit build gives 5
    // slots.
    static_assert(std::is_trivially_copyable_v<WindowControls>);
    static_assert(sizeof(WindowControls) % sizeof(void*) == 0);
    std::vector<const void*> slots(sizeof(WindowControls) / sizeof(void*));
    std::memcpy(slots.data(), &c, sizeof c);

    std::map<const void*, const Control*> on_form;
    // dynamic_cast to const void* yields the address of the most-derived object. A slot typed as
    // the concrete class then matches its form entry even if Control sits at an offset inside that
    // class.
    for (const auto& control : form.controls())
        on_form[dynamic_cast<const void*>(control.get())] = control.get();

    std::set<const void*> seen;
    for (size_t i = 0; i < slots.size(); ++i) {
        // A null slot, or a pointer to anything that is not a control of this form, fails without
        // ending the loop.
        if (!slots[i] || !on_form.count(slots[i])) {
            ADD_FAILURE() << "member slot " << i << " holds no control of the form";
            continue;
        }
        // insert's second is false when the address was already seen, which means two members
        // point at one control.
        EXPECT_TRUE(seen.insert(slots[i]).second) << "two members hold " << label(*on_form.at(slots[i]));
    }
    // The reverse direction: a form control that no slot reached has no member.
    for (const auto& [address, control] : on_form)
        EXPECT_TRUE(seen.count(address)) << label(*control) << " has no member";
}

TEST_F(WindowControlsTest, EveryControlIsFoundByItsNameAndIndex) {
    // find must return this very control for its own name and index. If two controls shared both,
    // find would return the other one for at least one of them.
    for (const auto& control : form.controls())
        EXPECT_EQ(form.find(control->name(), control->index()), control.get())
            << label(*control) << " shares its name and index with another control";
    // Array members must sit in index order: slot n of kelucmdButton is the control with index n,
    // for n from 0 to 11.
    for (int n = 0; n < 12; ++n) EXPECT_EQ(&named("kelucmdButton", n), c.kelu.kelucmdButton[size_t(n)]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(&named("httplblBgColor", i), c.page_settings.httplblBgColor[size_t(i)]);
}

TEST_F(WindowControlsTest, WindowHasSixPagesInOrderWithTheFirstSelected) {
    EXPECT_EQ(form.caption(), "Vask");
    EXPECT_EQ(form.client_width, 7680);
    EXPECT_EQ(form.client_height, 5736);
    EXPECT_FALSE(form.icon.empty());

    const char* captions[] = {"Vask", "Kelu", "Chat", "Alive", "HTTP", "About"};
    TabPage* pages[] = {c.vask.page, c.kelu.page, c.chat.page, c.alive.page, c.http.page, c.about.page};
    // ASSERT stops the test here, so the loop below never indexes past the six children or the six
    // pages.
    ASSERT_EQ(c.shell.SSTab1->tab_count(), 6);
    EXPECT_EQ(c.shell.SSTab1->tab(), 0);
    ASSERT_EQ(c.shell.SSTab1->children().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(c.shell.SSTab1->children()[size_t(i)], pages[size_t(i)]);
        EXPECT_EQ(pages[size_t(i)]->index(), i);
        EXPECT_EQ(pages[size_t(i)]->caption(), captions[i]);
    }
    // Logic reaches pages by index: the status bar and the page-0 controls live on page 0.
    EXPECT_EQ(c.shell.vaskStatus->parent(), pages[0]);
    // The timer hangs directly on the form, not on any page.
    EXPECT_EQ(c.alive.aliveTimer1->parent(), &form);

    ASSERT_EQ(c.shell.vaskStatus->panel_count(), 3);
    EXPECT_EQ(c.shell.vaskStatus->panel(2).style, StatusBar::Panel::Style::Time);
    EXPECT_TRUE(c.shell.vaskStatus->panel(3).spring);
}

// Every placed control lies inside its parent's area; controls directly on a
// page start below the tab row.
TEST_F(WindowControlsTest, EveryControlLiesInsideItsParent) {
    // Geometry is relative to the parent, so a control placed directly on a page at top 399 fails
    // this check.
    constexpr int kTabRow = 400;
    for (const auto& owned : form.controls()) {
        const Control& control = *owned;
        const Control* root = &control;
        while (root->parent()) root = root->parent();
        // Following parent() from any control must end at the form and never at a detached tree.
        EXPECT_EQ(root, &form) << label(control) << " is not on the window";

        ControlKind kind = control.kind();
        // Timers and menu entries take no area, so their geometry is not checked.
        if (kind == ControlKind::Timer || kind == ControlKind::Menu || kind == ControlKind::MenuItem)
            continue;
        const Geometry& g = control.geometry();
        const Control* parent = control.parent();
        // Controls on the form are measured against the client area; the others are measured
        // against their parent's size. With a parent 7680 wide, left 7000 and width 700 reach 7700
        // and fail.
        int width = parent == &form ? form.client_width : parent->geometry().width;
        int height = parent == &form ? form.client_height : parent->geometry().height;
        EXPECT_GT(g.width, 0) << label(control);
        EXPECT_GT(g.height, 0) << label(control);
        EXPECT_GE(g.left, 0) << label(control);
        EXPECT_GE(g.top, 0) << label(control);
        EXPECT_LE(g.left + g.width, width) << label(control) << " sticks out of " << label(*parent);
        EXPECT_LE(g.top + g.height, height) << label(control) << " sticks out of " << label(*parent);
        if (parent->kind() == ControlKind::TabPage) {
            EXPECT_GE(g.top, kTabRow) << label(control) << " lies under the tab row";
        }
    }
}

// Controls added to pages laid out long ago take room of their own: none of
// them covers another control of its page, whichever button panel of the
// "Vask" page shows (both panels are page controls, so both are checked).
TEST_F(WindowControlsTest, AddedControlsCoverNoOther) {
    // The comparisons are strict, so rectangles that only touch do not overlap. One with left 0
    // and width 100 does not overlap one at left 100.
    auto overlap = [](const Geometry& a, const Geometry& b) {
        return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
               b.top < a.top + a.height;
    };
    for (const char* added :
         {"vaskchkPassive", "vaskchkTLS", "vaskchkPublicIP", "chatchkPortMap", "chatlblPortMap"}) {
        const Control& control = named(added);
        EXPECT_TRUE(control.visible()) << added;
        for (const auto& other : form.controls()) {
            // Only siblings are compared, because coordinates are relative to the parent.
            if (other.get() == &control || other->parent() != control.parent()) continue;
            if (other->kind() == ControlKind::Timer) continue;
            if (other->name() == "vaskchkBinaryTransfer") continue;  // never shown
            EXPECT_FALSE(overlap(control.geometry(), other->geometry())) << added << " covers " << label(*other);
        }
    }
}

// The design-time states that start-up and the subsystems rely on.
TEST_F(WindowControlsTest, InitialVisibilityAndEnabledState) {
    struct Case {
        const char* name;
        bool visible;
        bool enabled;
    } cases[] = {
        {"cmdTray", false, true},  // shown only while "Tray" is checked
        {"mnuMain", false, true},  // a pop-up, never a menu bar
        {"vaskchkBinaryTransfer", false, true},
        {"vaskPicture3", true, true},   // automatic mode ...
        {"vaskPicture1", false, true},  // ... not manual mode
        {"vaskPicture4", true, true},
        {"vaskcmdActionButton", true, true},  // start-up disables it
        {"vaskcmdCopyButton", true, false},
        {"kelufraSetup", false, true},
        {"kelucmdAbort", true, false},
        {"kelucmdRetrieve", false, true},
        {"kelutxtSourceView", false, true},
        {"kelutxtServerPort", false, true},
        {"chattxtSend", true, false},
        {"chatcmdHello", true, false},
        {"chatcmdTime", true, false},
        {"chatcmdReset", true, false},
        {"chatcmdConnect", true, true},
        {"chatcmdGreeting", false, true},
        {"chatchkRingOn", false, true},
        {"chatlblRingeronoff", false, true},
        {"alivelstTimeServerAddress", false, false},
        {"alivetxtTimeServerName", true, false},
        {"alivetxtTimeServerAddress", true, false},
        {"alivechkBlocking", false, true},
        {"alivecmdList", false, true},
        {"httpfraHtmPage", false, true},
        {"httptxtSourceView", true, true},
        {"httpBgFileName", true, false},
        {"httptxtHtmBgColor", true, false},
        {"httptxtServerPort", false, false},
        {"aboutfraFrame1", true, true},
        {"abouttxtHelpWindow", false, true},
    };
    // named throws for an unknown name, so a renamed control stops the test with an error.
    for (const Case& expected : cases) {
        Control& control = named(expected.name);
        EXPECT_EQ(control.visible(), expected.visible) << expected.name;
        EXPECT_EQ(control.enabled(), expected.enabled) << expected.name;
    }
}

TEST_F(WindowControlsTest, OnlyTheHiddenModeBoxesStartChecked) {
    for (const auto& control : form.controls()) {
        if (control->kind() != ControlKind::CheckBox) continue;
        // The two hidden boxes must start at 1 and every other check box at 0.
        bool fixed_on = control->name() == "vaskchkBinaryTransfer" || control->name() == "alivechkBlocking";
        EXPECT_EQ(static_cast<const CheckBox&>(*control).value(), fixed_on ? 1 : 0) << label(*control);
    }
    // These two are not of kind CheckBox, since the loop above required 0 of every other check
    // box. Their values are checked here instead.
    EXPECT_TRUE(c.vask.vaskchkRemoteTransfer->value());
    EXPECT_FALSE(c.vask.vaskchkLocalTransfer->value());
    // The two directions share their frame, so choosing one clears the other.
    c.vask.vaskchkLocalTransfer->set_value(true);
    EXPECT_FALSE(c.vask.vaskchkRemoteTransfer->value());
    const ShellControls& s = c.shell;
    for (MenuItem* item :
         {s.mnuAutoOnline, s.mnuAutoOffline, s.mnuOpen, s.mnuRefreshIP, s.mnuCopyToClipboard, s.mnuExit}) {
        EXPECT_FALSE(item->checked()) << item->name();
        // Each pop-up entry must be a direct child of mnuMain.
        EXPECT_EQ(item->parent(), c.shell.mnuMain) << item->name();
    }
}

TEST_F(WindowControlsTest, NoTimerRunsAndNoHandlerIsSet) {
    // The ledger records only starts with a positive interval. An empty set means declare_window
    // started no timer that would tick.
    EXPECT_TRUE(loop.running.empty());
    for (Timer* timer :
         {c.vask.vaskTimer1, c.kelu.keluTimer1, c.chat.chatRingerTimer, c.alive.aliveTimer1})
        EXPECT_FALSE(timer->running()) << timer->name();
    EXPECT_EQ(c.kelu.keluTimer1->interval(), 500);
    EXPECT_EQ(c.chat.chatRingerTimer->interval(), 5000);
    // Enabling a timer that has its interval starts it on the loop.
    c.kelu.keluTimer1->set_enabled(true);
    // Exactly one id is recorded, because the interval is 500 and so positive.
    EXPECT_EQ(loop.running.size(), 1u);

    for (const auto& owned : form.controls()) {
        const Control& control = *owned;
        // An empty std::function converts to false, so any handler that is set fails the test.
        EXPECT_FALSE(control.on_click || control.on_dbl_click || control.on_got_focus ||
                     control.on_key_down || control.on_key_press)
            << label(control) << " has a handler";
        if (auto* box = dynamic_cast<const TextBox*>(&control)) {
            EXPECT_FALSE(box->on_change) << label(control);
        }
        if (auto* box = dynamic_cast<const ComboBox*>(&control)) {
            EXPECT_FALSE(box->on_change) << label(control);
        }
        if (auto* timer = dynamic_cast<const Timer*>(&control)) {
            EXPECT_FALSE(timer->on_timer) << label(control);
        }
        if (auto* image = dynamic_cast<const Image*>(&control)) {
            // Every Image must show the same picture as the form's icon.
            EXPECT_EQ(image->picture(), form.icon) << label(control);
        }
    }
    EXPECT_FALSE(c.shell.SSTab1->on_tab_change);
}

// A plain TEST rather than the fixture, because the fixture would already have declared the window
// on "frmMain".
TEST(DeclareWindow, RefusesAnotherForm) {
    TimerLedger loop;
    Form other{"frmOther"};
    // declare_window must throw invalid_argument for this form named "frmOther".
    EXPECT_THROW(declare_window(other, loop), std::invalid_argument);
}

}  // namespace
}  // namespace vask
