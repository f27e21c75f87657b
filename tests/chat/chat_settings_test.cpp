// The chat's settings through the headless desktop: the port and time-out
// dialogs answered from a script, the options that save themselves, clearing
// the address history, and the ringer by the sounds it played.
#include <gtest/gtest.h>

#include <vector>

#include "chat_peers.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

class ChatSettingsTest : public WindowTest {
protected:
    ChatPageControls& chat() { return c().chat; }
    int port = fresh_chat_port();

    // Stores this test's port before start so the listener takes it, and stops the test if the
    // listener did not come up.
    void start_listening() {
        settings.values["chatPort"] = std::to_string(port);
        start();
        ASSERT_TRUE(window->chat().chatSocket2[0]->listening());
    }
    // A caller from outside; the window accepts it on the loop.
    Fd call_in() {
        const int before = window->chat().open_callers();
        Fd caller = plain_connect(chat_address, port);
        EXPECT_TRUE(run_until(loop, [&] { return window->chat().open_callers() == before + 1; }));
        return caller;
    }
    // Waits for both ends of the self-call: the outgoing socket connected, and one more element
    // accepted by the listener.
    void connect_to_self() {
        const int before = window->chat().open_callers();
        chat().chattxtIPAddress->set_text(chat_address);
        chat().chatcmdConnect->click();
        ASSERT_TRUE(run_until(loop, [&] { return window->chat().chatSocket1.connected(); }));
        ASSERT_TRUE(run_until(loop, [&] { return window->chat().open_callers() == before + 1; }));
    }
    // Keeps only the desktop's input_box calls. rfind starting at 0 matches the prefix only.
    std::vector<std::string> inputs() {
        std::vector<std::string> asked;
        for (const std::string& call : desktop.calls)
            if (call.rfind("input_box", 0) == 0) asked.push_back(call);
        return asked;
    }
};

const char* const kPortQuestion = "You are about to change the port settings... Do you want to continue ?";
const char* const kTimeoutQuestion =
    "You are about to change the Socket Timeout  settings... Do you want to continue ?";
const char* const kNotValid = "You did not enter a valid number...";

TEST_F(ChatSettingsTest, PortDialogTakesWholeNumbersFromOneTo30000) {
    start();
    struct Case {
        std::string answer;
        std::string stored;  // "" refused
    };
    // Answers are trimmed of spaces, must be plain digits, and must lie within 1 to 30000. Zero,
    // 30001, empty text, a fraction, an exponent and a sign are all refused.
    const std::vector<Case> cases = {
        {" 12481 ", "12481"}, {"1", "1"},  {"30000", "30000"}, {"0", ""},     {"30001", ""},
        {"abc", ""},          {"", ""},    {"12480.5", ""},    {"1e4", ""},   {"-5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer [" + c.answer + "]");
        // Each case starts from the same state: port 12480, Connect on, no recorded calls, boxes
        // or writes, and the desktop scripted to answer Yes and then the case's input text.
        chat().chattxtPort->set_text("12480");
        chat().chatcmdConnect->set_enabled(true);
        desktop.message_boxes.clear();
        desktop.calls.clear();
        settings.writes.clear();
        desktop.message_answers = {MessageAnswer::Yes};
        desktop.input_answers = {c.answer};
        chat().chattxtPort->dbl_click();

        // Two boxes come in order: the question, then the result.
        ASSERT_GE(desktop.message_boxes.size(), 2u);
        const MessageBoxRequest& ask = desktop.message_boxes[0];
        EXPECT_EQ(ask.text, kPortQuestion);
        EXPECT_EQ(ask.title, "Change Chat Port Settings");
        EXPECT_EQ(ask.buttons, MessageButtons::YesNo);
        EXPECT_EQ(ask.icon, MessageIcon::Critical);
        EXPECT_EQ(ask.default_button, 1) << "No is the default";
        // The input box names the range and the current 12480 as default, and starts with empty
        // text.
        EXPECT_EQ(inputs(), std::vector<std::string>{"input_box Vask: Enter a number between 1 and 30000 "
                                                     "The Default setting is 12480 []"});
        const MessageBoxRequest& told = desktop.message_boxes[1];
        EXPECT_EQ(told.title, "Vask");
        EXPECT_EQ(told.buttons, MessageButtons::Ok);
        EXPECT_EQ(told.icon, MessageIcon::None);
        if (c.stored.empty()) {
            EXPECT_EQ(told.text, kNotValid);
            EXPECT_EQ(chat().chattxtPort->text(), "12480");
            EXPECT_TRUE(settings.writes.empty());
            EXPECT_TRUE(chat().chatcmdConnect->enabled());
        } else {
            EXPECT_EQ(told.text, "The port setting was changed to " + c.stored +
                                     " Due to the nature of this setting you must exit and restart the Vask "
                                     "program ...");
            EXPECT_EQ(chat().chattxtPort->text(), c.stored);
            // Only the port key is written, and only once.
            EXPECT_EQ(settings.writes, (decltype(settings.writes){{"chatPort", c.stored}}));
            // An accepted port turns Connect off. The new port applies only after a restart.
            EXPECT_FALSE(chat().chatcmdConnect->enabled());
        }
    }
}

TEST_F(ChatSettingsTest, TimeoutDialogTakesWholeNumbersFromTwoToSixty) {
    start();
    struct Case {
        std::string answer;
        std::string stored;
    };
    // The time-out range is 2 to 60, trimmed and whole; 1, 61, a fraction, empty text and letters
    // are refused.
    const std::vector<Case> cases = {{"2", "2"}, {" 60 ", "60"}, {"1", ""},   {"61", ""},
                                     {"20.5", ""}, {"", ""},      {"x", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE("answer [" + c.answer + "]");
        chat().chattxtTimeout->set_text("20");
        desktop.message_boxes.clear();
        desktop.calls.clear();
        settings.writes.clear();
        desktop.message_answers = {MessageAnswer::Yes};
        desktop.input_answers = {c.answer};
        chat().chattxtTimeout->dbl_click();

        ASSERT_GE(desktop.message_boxes.size(), 1u);
        EXPECT_EQ(desktop.message_boxes[0].text, kTimeoutQuestion);
        EXPECT_EQ(desktop.message_boxes[0].title, "Change Chat Port Settings");
        EXPECT_EQ(desktop.message_boxes[0].default_button, 1);
        EXPECT_EQ(inputs(), std::vector<std::string>{"input_box Vask: Enter a number between 2 and 60 "
                                                     "The Default setting is 20 []"});
        if (c.stored.empty()) {
            ASSERT_EQ(desktop.message_boxes.size(), 2u);
            EXPECT_EQ(desktop.message_boxes[1].text, kNotValid);
            EXPECT_EQ(chat().chattxtTimeout->text(), "20");
            EXPECT_TRUE(settings.writes.empty());
        } else {
            EXPECT_EQ(desktop.message_boxes.size(), 1u) << "no confirmation";
            EXPECT_EQ(chat().chattxtTimeout->text(), c.stored);
            EXPECT_EQ(settings.writes, (decltype(settings.writes){{"chatTimeout", c.stored}}));
        }
    }
}

TEST_F(ChatSettingsTest, NoToTheFirstQuestionOpensNoInputBox) {
    start();
    for (TextBox* box : {chat().chattxtPort, chat().chattxtTimeout}) {
        desktop.calls.clear();
        desktop.message_answers.clear();  // the default button: No
        // An input answer is queued but must stay unused, since no input box opens.
        desktop.input_answers = {"25"};
        box->dbl_click();
        EXPECT_EQ(desktop.count("message_box"), 1);
        EXPECT_TRUE(inputs().empty());
    }
    // Both boxes keep their start-up defaults.
    EXPECT_EQ(chat().chattxtPort->text(), "12480");
    EXPECT_EQ(chat().chattxtTimeout->text(), "20");
}

TEST_F(ChatSettingsTest, APortChangeTurnsConnectOffUntilTheAddressChangesOrCancel) {
    start_listening();
    connect_to_self();
    EXPECT_EQ(chat().chatcmdConnect->caption(), "Disconnect");
    desktop.message_answers = {MessageAnswer::Yes};
    desktop.input_answers = {"12481"};
    // The port change turns Connect off even while connected, but the caption stays Disconnect.
    chat().chattxtPort->dbl_click();
    EXPECT_FALSE(chat().chatcmdConnect->enabled());
    EXPECT_EQ(chat().chatcmdConnect->caption(), "Disconnect");
    // An incoming call changes the address text, which turns it on again.
    Fd caller = call_in();
    EXPECT_TRUE(chat().chatcmdConnect->enabled());

    // Restores the box to the real port before the second change.
    chat().chattxtPort->set_text(std::to_string(port));
    desktop.message_answers = {MessageAnswer::Yes};
    desktop.input_answers = {"12482"};
    chat().chattxtPort->dbl_click();
    EXPECT_FALSE(chat().chatcmdConnect->enabled());
    // Cancel drops the outgoing connection and turns Connect back on with its Connect caption.
    chat().chatcmdReset->click();
    EXPECT_TRUE(chat().chatcmdConnect->enabled());
    EXPECT_EQ(chat().chatcmdConnect->caption(), "Connect");
    // The listener keeps its port until the next start.
    EXPECT_EQ(window->chat().chatSocket2[0]->local_port(), port);
}

TEST_F(ChatSettingsTest, ClearingTheAddressHistoryAsksFirst) {
    start_listening();
    // Two callers add two rows to the history.
    Fd a = call_in(), b = call_in();
    ASSERT_EQ(chat().chattxtIPAddress->list_count(), 2);
    // Answers No first, then Yes. Each double-click on the label beeps, then asks with No as the
    // default, so calls holds exactly those two entries.
    for (MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        desktop.calls.clear();
        desktop.message_boxes.clear();
        desktop.message_answers = {answer};
        chat().chatlblAddress->dbl_click();
        ASSERT_EQ(desktop.calls.size(), 2u);
        EXPECT_EQ(desktop.calls[0], "beep");
        const MessageBoxRequest& ask = desktop.message_boxes.at(0);
        EXPECT_EQ(ask.text, "Do you wish to clear the Address list ?");
        EXPECT_EQ(ask.title, "Clear Address list...");
        EXPECT_EQ(ask.icon, MessageIcon::Question);
        EXPECT_EQ(ask.buttons, MessageButtons::YesNo);
        EXPECT_EQ(ask.default_button, 1);
    }
    EXPECT_EQ(chat().chattxtIPAddress->list_count(), 0);
    EXPECT_EQ(chat().chattxtIPAddress->text(), "127.0.0.1");
    EXPECT_TRUE(chat().chatcmdConnect->enabled());
}

TEST_F(ChatSettingsTest, TheOptionsSaveThemselves) {
    start();
    // Clears the start-up writes so only the writes from these changes are compared, in order.
    settings.writes.clear();
    chat().chattxtName->set_text("Ann");
    chat().chattxtName->set_text("");
    chat().chatchkEcho->user_click();
    chat().chatchkLineFeed->user_click();
    chat().chatchkRinger->user_click();
    // Ring Until Answer is shown only while Ringer is checked.
    EXPECT_TRUE(chat().chatchkRingOn->visible());
    chat().chatchkRingOn->user_click();
    chat().chatchkEcho->user_click();
    chat().chatchkRinger->user_click();
    EXPECT_FALSE(chat().chatchkRingOn->visible());
    // Every change writes its key at once, including an empty name and each uncheck.
    EXPECT_EQ(settings.writes, (decltype(settings.writes){{"chatName", "Ann"},
                                                          {"chatName", ""},
                                                          {"chatEcho", "1"},
                                                          {"chatLineFeed", "1"},
                                                          {"Ringer", "1"},
                                                          {"chatRingOn", "1"},
                                                          {"chatEcho", "0"},
                                                          {"Ringer", "0"}}));
}

TEST_F(ChatSettingsTest, AStoredRingerShowsRingUntilAnswerAtStartUp) {
    settings.values["Ringer"] = "1";
    start();
    EXPECT_TRUE(chat().chatchkRinger->checked());
    EXPECT_TRUE(chat().chatchkRingOn->visible());
    EXPECT_FALSE(chat().chatlblRingeronoff->visible());
    EXPECT_FALSE(chat().chatRingerTimer->running());
}

TEST_F(ChatSettingsTest, RingerRingsOnceWithoutRingUntilAnswer) {
    settings.values["Ringer"] = "1";
    start_listening();
    Fd caller = call_in();
    // The prefix "play_sound " with its space counts only the sound calls.
    EXPECT_EQ(desktop.count("play_sound "), 1);
    EXPECT_NE(desktop.calls.back().find("vask.wav"), std::string::npos) << desktop.calls.back();
    EXPECT_FALSE(chat().chatlblRingeronoff->visible());
    EXPECT_FALSE(chat().chatRingerTimer->running());
    // Without "Ringer" a call is silent.
    chat().chatchkRinger->user_click();
    Fd quiet = call_in();
    EXPECT_EQ(desktop.count("play_sound "), 1);
}

TEST_F(ChatSettingsTest, RingUntilAnswerRepeatsEveryFiveSecondsUntilSilenced) {
    settings.values["Ringer"] = "1";
    settings.values["chatRingOn"] = "1";
    start_listening();
    Timer& timer = *chat().chatRingerTimer;
    Label& silence = *chat().chatlblRingeronoff;
    // Counts as ringing only while the timer runs and the silence label is shown.
    auto ringing = [&] { return timer.running() && silence.visible(); };

    // Each way to stop it: what the timer and the label do.
    struct Case {
        const char* what;
        std::function<void()> act;
        // Whether the silence label is still visible after act.
        bool label_stays;
    };
    const std::vector<Case> cases = {
        {"Silence ringer", [&] { silence.click(); }, false},
        {"click in the send box", [&] { chat().chattxtSend->click(); }, false},
        {"click in the receive box", [&] { chat().chattxtReceive->click(); }, true},
        {"Cancel", [&] { chat().chatcmdReset->click(); }, true},
        {"Ring Until Answer unchecked", [&] { chat().chatchkRingOn->user_click(); }, false},
    };
    // Every caller is kept open for the whole test, since dropping an Fd closes its connection.
    std::vector<Fd> callers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Re-checks Ring Until Answer if an earlier case left it off, and hides the label, so each
        // case starts alike.
        if (!chat().chatchkRingOn->checked()) chat().chatchkRingOn->user_click();
        silence.set_visible(false);
        const int played = desktop.count("play_sound ");
        callers.push_back(call_in());
        EXPECT_EQ(desktop.count("play_sound "), played + 1);
        EXPECT_TRUE(ringing());
        EXPECT_EQ(timer.interval(), 5000);
        // on_timer is called directly instead of waiting 5 seconds. Each tick plays the sound
        // once.
        timer.on_timer();  // a tick
        EXPECT_EQ(desktop.count("play_sound "), played + 2);
        // A second call while ringing plays again and keeps it going.
        callers.push_back(call_in());
        EXPECT_EQ(desktop.count("play_sound "), played + 3);
        EXPECT_TRUE(ringing());

        c.act();
        EXPECT_FALSE(timer.running());
        EXPECT_EQ(silence.visible(), c.label_stays);
    }
}

TEST_F(ChatSettingsTest, ConnectHelloAndUncheckingRingerSilenceIt) {
    settings.values["Ringer"] = "1";
    settings.values["chatRingOn"] = "1";
    start_listening();
    Fd caller = call_in();
    ASSERT_TRUE(chat().chatRingerTimer->running());
    connect_to_self();  // Connect stops it; the accepted self-call starts it again
    ASSERT_TRUE(chat().chatRingerTimer->running());
    // Hello stops the ringing and hides the silence label.
    chat().chatcmdHello->click();
    EXPECT_FALSE(chat().chatRingerTimer->running());
    EXPECT_FALSE(chat().chatlblRingeronoff->visible());

    Fd again = call_in();
    ASSERT_TRUE(chat().chatRingerTimer->running());
    // Unchecking Ringer stops the ringing, hides the silence label, and hides Ring Until Answer.
    chat().chatchkRinger->user_click();
    EXPECT_FALSE(chat().chatRingerTimer->running());
    EXPECT_FALSE(chat().chatlblRingeronoff->visible());
    EXPECT_FALSE(chat().chatchkRingOn->visible());
}

TEST_F(ChatSettingsTest, AMissingSoundFileGivesTheDesktopsBeep) {
    settings.values["Ringer"] = "1";
    start_listening();
    // Points the ringer at a file that does not exist.
    window->chat().ringer.set_sound("no-such-sound.wav");
    desktop.calls.clear();
    Fd caller = call_in();
    // Without the trailing space, this count matches any play_sound call, so none at all was made.
    // The desktop's beep takes the place of the sound.
    EXPECT_EQ(desktop.count("play_sound"), 0);
    EXPECT_EQ(desktop.count("beep"), 1);
}

}  // namespace
}  // namespace vask::test
