// The twelve friend buttons: storing a friend, the blinking store mode, the
// setup frame and its question, and the two options.
#include "kelu_fixture.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

constexpr int kBlack = 0x000000;
constexpr int kLightGrey = 0xC0C0C0;

using FriendsListTest = KeluTest;

// Storing takes two clicks. The memory button puts the page in store mode and changes the frame
// caption. A friend button then writes that slot and leaves store mode, which brings back the
// caption and black colour without running a lookup.
TEST_F(FriendsListTest, StoringWritesTheSlotsKeysAndTheCaption) {
    k.kelutxtHostname->set_text("  http://host/~ann/vask.htm ");
    k.kelutxtName->set_text("Ann");
    k.kelucmdMemory->click();
    EXPECT_TRUE(lookup.StoreMode);
    EXPECT_EQ(k.kelufraButtons->caption(), "Press Button To Store");
    k.kelucmdButton[5]->click();
    EXPECT_FALSE(lookup.StoreMode);
    EXPECT_FALSE(k.keluTimer1->running());
    EXPECT_EQ(k.kelufraButtons->caption(), "Friends Online");
    EXPECT_EQ(k.kelufraButtons->fore_color(), kBlack);
    // Stored exactly as typed, under keys without leading zeros.
    EXPECT_EQ(settings.values["KeluHostName5"], "  http://host/~ann/vask.htm ");
    EXPECT_EQ(settings.values["KeluuserVar5"], "Ann");
    EXPECT_EQ(k.kelucmdButton[5]->caption(), "Ann");
    EXPECT_EQ(status(), "Idle...");  // no lookup ran

    k.kelutxtName->set_text("Bob");
    k.kelucmdMemory->click();
    k.kelucmdMemory->click();  // twice is once
    // Slot 11 is the last of the twelve buttons (0 to 11), so its keys end in the two digits "11".
    k.kelucmdButton[11]->click();
    EXPECT_EQ(settings.values["KeluuserVar11"], "Bob");
    EXPECT_EQ(k.kelucmdButton[11]->caption(), "Bob");
    EXPECT_FALSE(lookup.StoreMode);
    // written_keys lists every key in the order it was written. That gives exactly four writes,
    // host then name for each slot, and shows that the double click wrote nothing of its own.
    std::vector<std::string> expected = {"KeluHostName5", "KeluuserVar5", "KeluHostName11", "KeluuserVar11"};
    EXPECT_EQ(settings.written_keys(), expected);
}

// Each timer tick flips the frame caption between light grey and black, and the first tick from
// black gives grey. Ending a store paints the caption black but leaves the flip where it was.
TEST_F(FriendsListTest, TheCaptionBlinksGreyThenBlackAndTheTurnIsKept) {
    k.kelucmdMemory->click();
    EXPECT_TRUE(k.keluTimer1->running());
    // Ticks come 500 ms apart, so one grey-and-black cycle takes a second.
    EXPECT_EQ(k.keluTimer1->interval(), 500);
    k.keluTimer1->on_timer();
    EXPECT_EQ(k.kelufraButtons->fore_color(), kLightGrey);
    k.keluTimer1->on_timer();
    EXPECT_EQ(k.kelufraButtons->fore_color(), kBlack);
    k.keluTimer1->on_timer();
    EXPECT_EQ(k.kelufraButtons->fore_color(), kLightGrey);
    k.kelucmdButton[0]->click();
    EXPECT_EQ(k.kelufraButtons->fore_color(), kBlack);
    // The next store period goes on from where the last one stopped.
    k.kelucmdMemory->click();
    // This is the fourth tick overall and follows a grey one, so it gives black. The colour stays
    // black although the store had already set it black.
    k.keluTimer1->on_timer();
    EXPECT_EQ(k.kelufraButtons->fore_color(), kBlack);
}

// Here the ticks come from the poll loop itself rather than from direct calls to on_timer. The
// observer records the frame's colour after each change of colours.
TEST_F(FriendsListTest, TheTimerRunsTheBlinkOnTheLoop) {
    k.kelucmdMemory->click();
    std::vector<int> colours;
    form.set_observer([&](Control& control, Property what) {
        if (&control == k.kelufraButtons && what == Property::Colors) colours.push_back(control.fore_color());
    });
    // With a 500 ms interval, two changes arrive after about a second, well within the 5000 ms
    // wait.
    loop.wait_until([&] { return colours.size() >= 2; }, 5000);
    // If the wait ran out with fewer than two entries, this stops the test before the indexing
    // below.
    ASSERT_GE(colours.size(), 2u);
    EXPECT_EQ(colours[0], kLightGrey);
    EXPECT_EQ(colours[1], kBlack);
}

// Selecting the Kelu page ends a pending store with the same caption, colour and timer state that
// storing into a slot leaves.
TEST_F(FriendsListTest, SelectingTheKeluPageEndsAPendingStore) {
    k.kelucmdMemory->click();
    lookup.tab_selected(Tab::Kelu);
    EXPECT_FALSE(lookup.StoreMode);
    EXPECT_FALSE(k.keluTimer1->running());
    EXPECT_EQ(k.kelufraButtons->caption(), "Friends Online");
    EXPECT_EQ(k.kelufraButtons->fore_color(), kBlack);
    // A friend button now looks the friend up instead of storing.
    k.kelucmdButton[3]->click();
    // Slot 3 holds nothing, so the lookup fails on the host name. The empty writes show that the
    // click stored nothing.
    EXPECT_EQ(status(), "A remote host name is required...");
    EXPECT_TRUE(settings.writes.empty());
}

TEST_F(FriendsListTest, ALookupLoadsTheSlotAndAnEmptySlotAsksForAnAddress) {
    k.kelutxtHostname->set_text("typed");
    k.kelutxtName->set_text("typed");
    k.kelucmdButton[2]->click();
    EXPECT_EQ(k.kelutxtHostname->text(), "http://");
    EXPECT_EQ(k.kelutxtName->text(), "");
    EXPECT_EQ(status(), "A remote host name is required...");
    EXPECT_TRUE(k.kelufraSetup->visible());
    EXPECT_TRUE(lookup.SetupMode);
}

// In setup mode a friend button first asks a Yes/No question. No leaves the slot loaded but runs
// no lookup, while Yes goes on to the lookup.
TEST_F(FriendsListTest, InSetupModeALookupAsksFirstAndNoDoesNothingMore) {
    settings.values["KeluHostName4"] = "http://host";
    settings.values["KeluuserVar4"] = "Dan";
    k.kelucmdSetup->click();
    EXPECT_TRUE(lookup.SetupMode);
    EXPECT_TRUE(k.kelufraSetup->visible());
    EXPECT_EQ(k.kelucmdSetup->caption(), "Hide Setup");

    desktop.message_answers = {MessageAnswer::No};
    k.kelucmdButton[4]->click();
    ASSERT_EQ(desktop.message_boxes.size(), 1u);
    const MessageBoxRequest& question = desktop.message_boxes[0];
    EXPECT_EQ(question.text, "You are in Setup mode... Do you want to continue ?");
    EXPECT_EQ(question.title, "Vask...");
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.icon, MessageIcon::Critical);
    EXPECT_EQ(question.default_button, 1);  // No
    // Even after No, the boxes hold slot 4's address and name.
    EXPECT_EQ(k.kelutxtHostname->text(), "http://host");
    EXPECT_EQ(k.kelutxtName->text(), "Dan");
    EXPECT_EQ(status(), "Idle...");

    desktop.message_answers = {MessageAnswer::Yes};
    k.kelucmdButton[4]->click();
    EXPECT_EQ(status(), "A path/HTM file must be specified...");

    // A second click on the setup button turns the mode off, hides the frame and puts back the
    // first caption.
    k.kelucmdSetup->click();
    EXPECT_FALSE(lookup.SetupMode);
    EXPECT_FALSE(k.kelufraSetup->visible());
    EXPECT_EQ(k.kelucmdSetup->caption(), "Show Setup");
}

// Each user click writes its key at once, "1" when checked and "0" when cleared. Because writes
// keeps every write in order, the two chat clicks show as two entries rather than one final value.
TEST_F(FriendsListTest, TheOptionsAreSavedOnClick) {
    k.keluchkClipboard->user_click();
    k.keluchkChat->user_click();
    k.keluchkChat->user_click();
    std::vector<std::pair<std::string, std::string>> expected = {
        {"KeluClipboard", "1"}, {"AutoChat", "1"}, {"AutoChat", "0"}};
    EXPECT_EQ(settings.writes, expected);
}

// In the whole window: the captions and options loaded at start-up, and the
// tab change that ends a store.
using FriendsListInWindow = WindowTest;

// A slot with no stored name shows ten dots. A name stored as the empty string counts as stored
// and shows empty, so slot 7 is left out of the loop and checked on its own.
TEST_F(FriendsListInWindow, FirstStartShowsTenDotsAndStoredNamesAfterwards) {
    settings.values["KeluuserVar7"] = "";
    settings.values["KeluuserVar0"] = "Ann";
    settings.values["KeluClipboard"] = "1";
    start();
    // The loop starts at 1 because slot 0 holds "Ann".
    for (int n = 1; n < 12; ++n) {
        if (n != 7) {
            EXPECT_EQ(c().kelu.kelucmdButton[std::size_t(n)]->caption(), "..........") << n;
        }
    }
    EXPECT_EQ(c().kelu.kelucmdButton[0]->caption(), "Ann");
    EXPECT_EQ(c().kelu.kelucmdButton[7]->caption(), "");  // stored empty stays empty
    // The clipboard option is loaded from the stored "1". AutoChat has no stored value, so the
    // chat box starts cleared.
    EXPECT_TRUE(c().kelu.keluchkClipboard->checked());
    EXPECT_FALSE(c().kelu.keluchkChat->checked());
}

// Through the real tab control, leaving the Kelu page keeps store mode. Coming back to it ends the
// store with the same results as tab_selected in the single-page test.
TEST_F(FriendsListInWindow, AnotherPageAndBackEndsAPendingStore) {
    start();
    c().shell.SSTab1->set_tab(int(Tab::Kelu));
    c().kelu.kelucmdMemory->click();
    c().shell.SSTab1->set_tab(int(Tab::Chat));
    EXPECT_TRUE(window->friends().StoreMode);  // only the "Kelu" page ends it
    c().shell.SSTab1->set_tab(int(Tab::Kelu));
    EXPECT_FALSE(window->friends().StoreMode);
    EXPECT_EQ(c().kelu.kelufraButtons->caption(), "Friends Online");
    EXPECT_EQ(c().kelu.kelufraButtons->fore_color(), kBlack);
    EXPECT_FALSE(c().kelu.keluTimer1->running());
}

}  // namespace
}  // namespace vask::test
