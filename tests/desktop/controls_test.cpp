/*
 * Pins down how the desktop controls behave: a handler runs once for each real change, whether the
 * change comes from code or from typing. It also covers key presses that rewrite or swallow a key
 * before the text changes, option buttons that clear only their siblings, and a form observer that
 * hears each property change once. Most tests build a fresh Form, add controls through Form::add
 * with a parent and sometimes an index, and wire lambdas that count or record calls. They then
 * drive the controls and check the record. The timer test instead runs a PollLoop, whose
 * wait_until drives the timer's ticks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/controls.h"
#include "desktop/form.h"
#include "desktop/poll_loop.h"

namespace vask {
namespace {

// One row per control kind: a value set from code runs the same handler as a
// user change, once per actual change, and never for the same value again.
struct RuleCase {
    // Used only to label a failing expectation, so a failure names the control it came from.
    std::string kind;
    std::function<void(Form&, int& handler_runs)> wire_and_set;  // sets a new value twice
};

// Each case sets the same value twice, so a count of 1 shows both that a set from code fires the
// handler and that the repeat is filtered out.
TEST(ControlRule, HandlerRunsOncePerActualChange) {
    std::vector<RuleCase> cases = {
        {"check box", [](Form& f, int& runs) {
             auto& box = f.add<CheckBox>("chk", &f);
             box.on_click = [&] { ++runs; };
             box.set_value(1);
             box.set_value(1);
         }},
        {"text box", [](Form& f, int& runs) {
             auto& box = f.add<TextBox>("txt", &f);
             box.on_change = [&] { ++runs; };
             box.set_text("a");
             box.set_text("a");
         }},
        {"combo box text", [](Form& f, int& runs) {
             auto& box = f.add<ComboBox>("cbo", &f);
             box.on_change = [&] { ++runs; };
             box.set_text("a");
             box.set_text("a");
         }},
        {"list box", [](Form& f, int& runs) {
             auto& box = f.add<ListBox>("lst", &f);
             // An item is added first so that index 0 exists to be selected.
             box.add_item("x");
             box.on_click = [&] { ++runs; };
             box.set_list_index(0);
             box.set_list_index(0);
         }},
        {"option button", [](Form& f, int& runs) {
             auto& option = f.add<OptionButton>("opt", &f);
             option.on_click = [&] { ++runs; };
             option.set_value(true);
             option.set_value(true);
         }},
        {"tab control", [](Form& f, int& runs) {
             auto& tabs = f.add<TabControl>("tab", &f);
             // Both pages share the name page and are told apart by their index, 0 and 1; the
             // control starts on tab 0, which the handler receives as previous.
             f.add<TabPage>("page", &tabs, 0);
             f.add<TabPage>("page", &tabs, 1);
             tabs.on_tab_change = [&](int previous) {
                 EXPECT_EQ(previous, 0);
                 ++runs;
             };
             tabs.set_tab(1);
             tabs.set_tab(1);
         }},
    };
    for (const auto& test : cases) {
        // A new Form per case keeps the controls and handlers of one case from seeing another's.
        Form form("f");
        int runs = 0;
        test.wire_and_set(form, runs);
        EXPECT_EQ(runs, 1) << test.kind;
    }
}

TEST(ControlRule, ChoosingAComboEntryIsAClickNotATextChange) {
    Form form("f");
    auto& combo = form.add<ComboBox>("cbo", &form);
    combo.add_item("ftp.example.org");
    int changes = 0, clicks = 0;
    combo.on_change = [&] { ++changes; };
    combo.on_click = [&] { ++clicks; };
    // Picking entry 0 copies its text into the combo, yet only on_click runs, so text taken from
    // the list does not count as a text change.
    combo.set_list_index(0);
    EXPECT_EQ(combo.text(), "ftp.example.org");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(clicks, 1);
}

TEST(ControlRule, KeyPressRunsBeforeTheTextChangesAndMaySwallowIt) {
    Form form("f");
    auto& box = form.add<TextBox>("txt", &form);
    std::vector<std::string> seen;
    // The handler sees the text as it stood before the key, and setting key to 0 drops the key.
    box.on_key_press = [&](int& key) {
        seen.push_back("key " + box.text());
        if (key == 'x') key = 0;
    };
    box.on_change = [&] { seen.push_back("change " + box.text()); };
    // Trace: a gives "key " then "change a"; x gives "key a" and is swallowed, so no change
    // follows; b gives "key a" then "change ab".
    box.type("axb");
    // Key 8, backspace, gives "key ab" and then "change a".
    box.type_key(8);
    EXPECT_EQ(box.text(), "a");
    EXPECT_EQ(seen, (std::vector<std::string>{"key ", "change a", "key a", "key a", "change ab",
                                              "key ab", "change a"}));
}

TEST(ControlRule, TypingHonoursSelectionMaxLengthAndReadOnly) {
    Form form("f");
    auto& box = form.add<TextBox>("txt", &form);
    box.max_length = 4;
    box.set_text("abcd");
    // The text already holds max_length 4 characters, so the e is dropped.
    box.type("e");
    EXPECT_EQ(box.text(), "abcd");
    box.select(1, 2);
    EXPECT_EQ(box.selected_text(), "bc");
    // select(1, 2) covers bc, and typing replaces the selection, so abcd becomes aZd.
    box.type("Z");
    EXPECT_EQ(box.text(), "aZd");
    box.locked = true;
    // With locked set, typing leaves the text alone.
    box.type("q");
    EXPECT_EQ(box.text(), "aZd");
}

TEST(ControlRule, TypingOverTheSameCharacterMovesOnWithoutAChange) {
    Form form("f");
    auto& box = form.add<TextBox>("txt", &form);
    int changes = 0;
    box.on_change = [&] { ++changes; };
    // The delay box selects all on focus: "2" selected, the user types 2.5.
    box.set_text("2");
    box.select(0, 1);
    changes = 0;
    // The 2 typed over the selected 2 changes nothing and only moves the caret past it; the . and
    // the 5 then change the text once each, 2 changes in all.
    box.type("2.5");
    EXPECT_EQ(box.text(), "2.5");
    EXPECT_EQ(changes, 2);  // "2." and "2.5"; the first key changed nothing
    // "a" selected, typed "ab".
    box.set_text("a");
    box.select(0, 1);
    box.type("a");
    // The selection collapses to a caret after the matched character, start 1 and length 0, so the
    // next key is added rather than replacing anything.
    EXPECT_EQ(box.sel_start(), 1);
    EXPECT_EQ(box.sel_length(), 0);
    box.type("b");
    EXPECT_EQ(box.text(), "ab");
    // In the middle: the caret lands after the character typed over.
    box.set_text("abc");
    // The selection covers the b in abc; typing b over it keeps abc and moves the caret to 2.
    box.select(1, 1);
    box.type("b");
    EXPECT_EQ(box.text(), "abc");
    EXPECT_EQ(box.sel_start(), 2);
    EXPECT_EQ(box.sel_length(), 0);
}

TEST(ControlRule, OptionButtonsClearTheirSiblingsOnly) {
    Form form("f");
    auto& frame_a = form.add<Frame>("a", &form);
    auto& frame_b = form.add<Frame>("b", &form);
    auto& one = form.add<OptionButton>("opt", &frame_a, 0);
    auto& two = form.add<OptionButton>("opt", &frame_a, 1);
    auto& other = form.add<OptionButton>("other", &frame_b);
    other.set_value(true);
    one.set_value(true);
    // Setting two clears one because both sit under frame_a; other, under frame_b, keeps its
    // value.
    two.set_value(true);
    EXPECT_FALSE(one.value());
    EXPECT_TRUE(two.value());
    EXPECT_TRUE(other.value());
    // Both buttons in frame_a are named opt, so find takes the name together with the index given
    // to add.
    EXPECT_EQ(form.find("opt", 1), &two);
}

TEST(ControlRule, ObserverSeesEveryChangeAndNoRepeats) {
    Form form("f");
    auto& label = form.add<Label>("lbl", &form);
    auto& bar = form.add<StatusBar>("bar", &form);
    bar.add_panel({});
    std::vector<Property> seen;
    form.set_observer([&](Control&, Property p) { seen.push_back(p); });
    label.set_caption("x");
    // The repeated caption x is not reported.
    label.set_caption("x");
    label.set_enabled(false);
    bar.set_panel_text(1, "Disconnected");
    // Index 9 has no panel: nothing is stored and nothing is reported, while index 1 is reported
    // once as Panels.
    bar.set_panel_text(9, "ignored");
    EXPECT_EQ(seen, (std::vector<Property>{Property::Caption, Property::Enabled, Property::Panels}));
    EXPECT_EQ(bar.panel(1).text, "Disconnected");
}

TEST(ControlRule, AppendAddsAtTheEndRunsTheChangeHandlerAndSaysWhatItAdded) {
    // A parent of nullptr gives a standalone box, so the observer is set on the box itself.
    TextBox box("txtReceive", nullptr);
    box.multi_line = true;
    int changes = 0;
    std::vector<Property> seen;
    box.on_change = [&] { ++changes; };
    box.set_observer([&](Control&, Property what) { seen.push_back(what); });
    box.set_text("one\r");
    box.append("\ntwo");
    box.append("");  // nothing added: nothing happens
    EXPECT_EQ(box.text(), "one\r\ntwo");
    EXPECT_EQ(box.appended(), 4u);
    // 8 is the length of "one\r\ntwo", so the caret ends at the end of the text.
    EXPECT_EQ(box.sel_start(), 8);
    // One change comes from set_text and one from the non-empty append.
    EXPECT_EQ(changes, 2);
    // The append is reported as TextAppended, not as a second Text.
    EXPECT_EQ(seen, (std::vector<Property>{Property::Text, Property::TextAppended}));
}

TEST(TimerControl, TicksOnlyWhileEnabledWithAnInterval) {
    PollLoop loop;
    Form form("f");
    auto& timer = form.add<Timer>("tmr", &form, loop);
    int ticks = 0;
    timer.on_timer = [&] { ++ticks; };
    // A predicate that never holds just runs the loop for 20 ms.
    loop.wait_until([] { return false; }, 20);
    EXPECT_EQ(ticks, 0);  // interval 0
    timer.set_enabled(false);
    timer.set_interval(1);
    loop.wait_until([] { return false; }, 20);
    EXPECT_EQ(ticks, 0);  // disabled
    timer.set_enabled(true);
    // wait_until returns true when its predicate held within the time given.
    EXPECT_TRUE(loop.wait_until([&] { return ticks >= 2; }, 2000));
    timer.set_interval(0);
    int after = ticks;
    loop.wait_until([] { return false; }, 20);
    EXPECT_EQ(ticks, after);
}

TEST(FormWindow, ShowActivatesOnlyWhenItBecomesVisibleAndCloseMayBeCancelled) {
    Form form("f");
    int activations = 0, unloads = 0;
    bool cancel = true;
    form.on_activate = [&] { ++activations; };
    // Setting the int to nonzero cancels the close, and close then returns false.
    form.on_query_unload = [&](int& c) { c = cancel; };
    form.on_unload = [&] { ++unloads; };
    form.show();
    // The form is already visible, so this second show does not activate it again.
    form.show();
    form.hide();
    form.show();
    EXPECT_EQ(activations, 2);
    EXPECT_FALSE(form.close());
    cancel = false;
    EXPECT_TRUE(form.close());
    // A close on a form that is already closed still returns true, but on_unload does not run
    // again.
    EXPECT_TRUE(form.close());
    EXPECT_EQ(unloads, 1);
}

}  // namespace
}  // namespace vask
