// Two copies of the window chatting over loopback in one process, and a
// window against plain peers that show the bytes on the wire.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <vector>

#include "chat_peers.h"

namespace vask::test {
namespace {

// The rule line at the head of each greeting, with a space at both ends.
const std::string kRule = " ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ ";
// The status text after the watchdog ends an attempt. The trailing space is part of the text.
const std::string kTimeoutText = "The connection cannot be established...  Timeout ";
// 2026-12-09 15:04:06 UTC: a stamp that does not change while a test runs.
const SystemTime kNow = std::chrono::system_clock::from_time_t(1796828646);

// Builds the stamp the window writes into greetings, goodbyes and Time lines, using the same
// desktop formatting. With fixed_now set to kNow, the window and the test print the same text.
std::string stamp_of(HeadlessDesktop& desktop) {
    return desktop.time_text(kNow) + " " + desktop.long_date_text(kNow);
}

// Counts occurrences of part, including overlapping ones, because each search resumes one
// character after the previous match. For example, "aaa" holds "aa" twice.
size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class ChatTest : public ::testing::Test {
protected:
    // One loop serves both windows and every plain peer, so run_until drives all sides of a
    // conversation.
    PollLoop loop;
    // Both windows listen on this one port, each at its own loopback address, so a call needs only
    // the address.
    int port = fresh_chat_port();
    ChatWindow ann, bob;

    // Pins the desktop clock before start so every stamp is kNow. It stops the test at once if the
    // listener did not come up.
    void start(ChatWindow& w, const std::string& name) {
        ASSERT_NE(port, 0);
        w.desktop.fixed_now = kNow;
        w.start(loop, fresh_loopback_address(), port, name);
        ASSERT_TRUE(w.listening());
    }
    // Fills the address box and presses Connect. The port comes from the window's port box.
    void call(ChatWindow& from, const std::string& address) {
        from.c().chattxtIPAddress->set_text(address);
        from.c().chatcmdConnect->click();
    }
    // Waits on the loop until the status line says the outgoing connection was made.
    bool connected(ChatWindow& w) {
        return run_until(loop, [&] { return w.status() == "A connection was made..."; });
    }
    // Types the text, then Enter (key code 13), which sends the line.
    void type_line(ChatWindow& w, const std::string& text) {
        w.c().chattxtSend->type(text);
        w.c().chattxtSend->type_key(13);
    }
    // True once the receive box ends with tail. Earlier text is ignored, so this still works after
    // a conversation has filled the box.
    bool arrives(ChatWindow& w, const std::string& tail) {
        return run_until(loop, [&] {
            const std::string& got = w.received();
            return got.size() >= tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
        });
    }
    // The controls of the outgoing side in each of its states.
    void expect_idle(ChatWindow& w) {
        EXPECT_EQ(w.c().chatcmdConnect->caption(), "Connect");
        EXPECT_TRUE(w.c().chatcmdConnect->enabled());
        EXPECT_TRUE(w.c().chattxtIPAddress->enabled());
        EXPECT_FALSE(w.c().chatcmdReset->enabled());
        EXPECT_FALSE(w.c().chatcmdHello->enabled());
        EXPECT_FALSE(w.c().chatcmdTime->enabled());
        EXPECT_FALSE(w.c().chattxtSend->enabled());
    }
    void expect_connected(ChatWindow& w) {
        EXPECT_EQ(w.c().chatcmdConnect->caption(), "Disconnect");
        EXPECT_TRUE(w.c().chatcmdConnect->enabled());
        EXPECT_FALSE(w.c().chattxtIPAddress->enabled());
        EXPECT_TRUE(w.c().chatcmdReset->enabled());
        EXPECT_TRUE(w.c().chatcmdHello->enabled());
        EXPECT_TRUE(w.c().chatcmdTime->enabled());
        EXPECT_TRUE(w.c().chattxtSend->enabled());
    }
};

TEST_F(ChatTest, TwoCopiesHoldAConversationOverTwoConnections) {
    start(ann, "Ann");
    start(bob, "Bob");
    expect_idle(ann);
    EXPECT_EQ(ann.status(), "Idle...");

    // Ann calls; Bob's window comes up on the Chat page with her address ready.
    call(ann, bob.address);
    ASSERT_TRUE(connected(ann));
    expect_connected(ann);
    const std::string ann_greeting = kRule + "\r\nAnn ...  Say'ing hello at  " + stamp_of(ann.desktop) +
                                     "\r\nAnn ...  IP =  " + ann.address + "\r\n";
    ASSERT_TRUE(arrives(bob, ann_greeting));
    EXPECT_EQ(bob.received(), ann_greeting);
    // An incoming call brings Bob's window to the Chat tab and makes it visible.
    EXPECT_EQ(bob.window->c.shell.SSTab1->tab(), int(Tab::Chat));
    EXPECT_TRUE(bob.window->form.visible());
    EXPECT_EQ(bob.c().chattxtIPAddress->text(), ann.address);
    EXPECT_EQ(bob.c().chattxtIPAddress->list(), std::vector<std::string>{ann.address});
    // Element 0 of chatSocket2 is the listener, so the first caller is accepted into element 1.
    EXPECT_EQ(bob.chat().ChatLastSocket, 1);
    // The end of the text is in view: the whole text is selected.
    EXPECT_EQ(bob.c().chattxtReceive->sel_start(), 0);
    EXPECT_EQ(bob.c().chattxtReceive->sel_length(), int(bob.received().size()));
    EXPECT_EQ(ann.received(), "");  // nothing comes back on Ann's own connection

    // Bob answers with one click.
    bob.c().chatcmdConnect->click();
    ASSERT_TRUE(connected(bob));
    ASSERT_TRUE(arrives(ann, "Bob ...  IP =  " + bob.address + "\r\n"));
    // Bob's call is likewise accepted into element 1 of Ann's listener.
    EXPECT_EQ(ann.chat().ChatLastSocket, 1);

    type_line(ann, "hi");
    EXPECT_EQ(ann.c().chattxtSend->text(), "");
    ASSERT_TRUE(arrives(bob, "Ann ... hi\r\n"));
    type_line(bob, "hello Ann");
    ASSERT_TRUE(arrives(ann, "Bob ... hello Ann\r\n"));
    bob.c().chatcmdHello->click();
    ASSERT_TRUE(arrives(ann, "Bob ... Hello...\r\n"));
    bob.c().chatcmdTime->click();
    ASSERT_TRUE(arrives(ann, "Bob ... The Time is " + stamp_of(bob.desktop) + "\r\n"));
    // Bob's own lines are sent but, with Echo off, never shown in his receive box.
    EXPECT_EQ(count_of(bob.received(), "Bob ..."), 0u) << "Echo is off";

    // Ann hangs up with a goodbye; Bob's element is free again, and his own
    // connection to her stays up.
    ann.c().chatcmdConnect->click();
    expect_idle(ann);
    EXPECT_EQ(ann.status(), "Idle...");
    ASSERT_TRUE(arrives(bob, "Ann ...  Say'ing goodbye at  " + stamp_of(ann.desktop) + "\r\n"));
    ASSERT_TRUE(run_until(loop, [&] { return bob.chat().open_callers() == 0; }));
    EXPECT_EQ(bob.status(), "A connection was made...");
    // When her program closes, Bob's connection only reports it.
    ann.window->ExitProgram();
    ASSERT_TRUE(run_until(loop, [&] { return bob.status() == "Disconnect..."; }));
    // The controls stay in the connected state, so only Disconnect or Cancel return Bob to Idle.
    expect_connected(bob);
}

// What goes over the wire, byte for byte, to a plain peer: the greeting's two
// writes, typed lines in Windows-1252, and the goodbye of Disconnect that
// Cancel leaves out.
TEST_F(ChatTest, WireBytesAreExactAndOnlyDisconnectSaysGoodbye) {
    // Runs once ending with Disconnect and once with Cancel. Each run uses its own window, which
    // is destroyed at the end of the iteration.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel" : "Disconnect");
        ChatWindow w;
        start(w, "Zo\xC3\xAB");  // Zoë
        const std::string peer_address = fresh_loopback_address();
        // The plain peer listens at a new address on the window's chat port, so call() reaches it
        // without changing the port box.
        Fd listener = plain_listener(peer_address, port);
        ASSERT_TRUE(listener);
        call(w, peer_address);
        ASSERT_TRUE(connected(w));
        Fd peer = accept_within(listener.get(), 5000);
        ASSERT_TRUE(peer);

        type_line(w, "hi");
        // An empty line is still sent: the name followed by an empty text.
        type_line(w, "");
        // The literal is split after the euro sign so the hex escape does not take in the
        // following "5".
        type_line(w, "caf\xC3\xA9 \xE2\x82\xAC" "5 \xE2\x9C\x93");  // café €5 ✓
        if (cancel) w.c().chatcmdReset->click();
        else w.c().chatcmdConnect->click();
        expect_idle(w);
        EXPECT_EQ(w.status(), "Idle...");

        const std::string stamp = stamp_of(w.desktop);
        // The name and the typed text go out in Windows-1252. The check mark has no code there and
        // is sent as "?". The "\x80" "5" split likewise keeps the 5 out of the escape.
        std::string expected = kRule + "\r\nZo\xEB ...  Say'ing hello at  " + stamp + "\r\n" +
                               "Zo\xEB ...  IP =  " + w.address + "\r\n" +
                               "Zo\xEB ... hi\r\n" + "Zo\xEB ... \r\n" + "Zo\xEB ... caf\xE9 \x80" "5 ?\r\n";
        if (!cancel) expected += "Zo\xEB ...  Say'ing goodbye at  " + stamp + "\r\n";
        // read_to_end returns only once the window closes the connection, which both Disconnect
        // and Cancel do.
        EXPECT_EQ(read_to_end(peer.get()), expected);
    }
}

TEST_F(ChatTest, EchoShowsEachLineTwiceWhenConnectedToItself) {
    for (bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "Echo" : "no Echo");
        ChatWindow w;
        start(w, "Ann");
        w.c().chatchkEcho->set_value(echo ? 1 : 0);
        // The window calls its own listener, so each line it sends comes back through the accepted
        // element.
        call(w, w.address);
        ASSERT_TRUE(connected(w));
        ASSERT_TRUE(arrives(w, "Ann ...  IP =  " + w.address + "\r\n"));
        EXPECT_EQ(w.chat().ChatLastSocket, 1);
        EXPECT_EQ(count_of(w.received(), "Say'ing hello"), 1u) << "the greeting is never echoed";

        type_line(w, "hi");
        ASSERT_TRUE(arrives(w, "Ann ... hi\r\n"));
        // Waits 50 ms after the first copy so that a second copy, if Echo makes one, has time to
        // arrive before counting.
        run_for(loop, 50);
        // With Echo on, the line shows twice in the box; with it off, once, as received from the
        // self-connection.
        EXPECT_EQ(count_of(w.received(), "Ann ... hi\r\n"), echo ? 2u : 1u);
        w.c().chatcmdHello->click();
        ASSERT_TRUE(arrives(w, "Ann ... Hello...\r\n"));
        run_for(loop, 50);
        EXPECT_EQ(count_of(w.received(), "Ann ... Hello...\r\n"), echo ? 2u : 1u);
    }
}

TEST_F(ChatTest, LineFeedFollowsEveryReceivedBlockAndControlBytesShowHarmlessly) {
    for (bool line_feed : {false, true}) {
        SCOPED_TRACE(line_feed ? "Line Feed" : "no Line Feed");
        ChatWindow w;
        start(w, "Ann");
        w.c().chatchkLineFeed->set_value(line_feed ? 1 : 0);
        // A plain client dials the window, and each block it sends is shown in the receive box.
        Fd caller = plain_connect(w.address, port);
        ASSERT_TRUE(caller);
        // With Line Feed on, "\r\n" is added after every received block, even one that already
        // ends with it. The second block therefore shows "llo\r\n\r\n".
        const std::string end = line_feed ? "\r\n" : "";
        // The third block gives its length, 10, because it contains a NUL byte, which would
        // otherwise end the string after "a". The expected text pins exactly how the control and
        // high bytes are shown.
        const std::vector<std::pair<std::string, std::string>> blocks = {
            {"Bob ... he", "Bob ... he"},
            {"llo\r\n", "llo\r\n"},
            {std::string("a\0b\x1b[2J\x7f\x81\xe9", 10),
             "a\xE2\x90\x80" "b\xE2\x90\x9B[2J\xE2\x90\xA1\xEF\xBF\xBD\xC3\xA9"},
        };
        std::string expected;
        for (const auto& [sent, shown] : blocks) {
            // Waiting for each block to show before sending the next keeps the blocks from being
            // read together, so the Line Feed rule applies per block.
            ASSERT_TRUE(send_all(caller.get(), sent));
            expected += shown + end;
            ASSERT_TRUE(arrives(w, shown + end)) << w.received();
        }
        EXPECT_EQ(w.received(), expected);
        // A double-click empties the box.
        w.c().chattxtReceive->dbl_click();
        EXPECT_EQ(w.received(), "");
    }
}

TEST_F(ChatTest, AFreedElementTakesTheNextCaller) {
    start(ann, "Ann");
    const std::string first_from = fresh_loopback_address(), second_from = fresh_loopback_address(),
                      third_from = fresh_loopback_address();
    // Each caller binds its own loopback source address, so peer_address tells the elements apart.
    Fd first = plain_connect(ann.address, port, first_from);
    ASSERT_TRUE(run_until(loop, [&] { return ann.chat().open_callers() == 1; }));
    Fd second = plain_connect(ann.address, port, second_from);
    ASSERT_TRUE(run_until(loop, [&] { return ann.chat().open_callers() == 2; }));
    // ChatLastSocket is the highest element in use. Two callers fill elements 1 and 2.
    EXPECT_EQ(ann.chat().ChatLastSocket, 2);
    EXPECT_EQ(ann.chat().chatSocket2[1]->peer_address(), first_from);
    EXPECT_EQ(ann.chat().chatSocket2[2]->peer_address(), second_from);

    // Closing the first caller frees element 1 once the window notices the close on the loop.
    first.reset();
    ASSERT_TRUE(run_until(loop, [&] { return !ann.chat().chatSocket2[1]->connected(); }));
    Fd third = plain_connect(ann.address, port, third_from);
    // The third caller takes the freed element 1 rather than a new element 3, so ChatLastSocket
    // stays 2.
    ASSERT_TRUE(run_until(loop, [&] { return ann.chat().open_callers() == 2; }));
    EXPECT_EQ(ann.chat().ChatLastSocket, 2);
    EXPECT_EQ(ann.chat().chatSocket2[1]->peer_address(), third_from);
    // Every call adds a row, duplicates or not; the box shows the latest caller.
    EXPECT_EQ(ann.c().chattxtIPAddress->list(),
              (std::vector<std::string>{first_from, second_from, third_from}));
    EXPECT_EQ(ann.c().chattxtIPAddress->text(), third_from);

    // A call while Ann's own connection is up replaces the address shown in
    // the (disabled) box.
    call(ann, ann.address);
    ASSERT_TRUE(connected(ann));
    // Ann's self-call is accepted as a third caller, which adds her own address as the fourth row.
    ASSERT_TRUE(run_until(loop, [&] { return ann.chat().open_callers() == 3; }));
    Fd fourth = plain_connect(ann.address, port, first_from);
    ASSERT_TRUE(run_until(loop, [&] { return ann.c().chattxtIPAddress->text() == first_from; }));
    EXPECT_FALSE(ann.c().chattxtIPAddress->enabled());
    // The rows are first, second, third, Ann's own address from the self-call, and first again:
    // five in all.
    EXPECT_EQ(ann.c().chattxtIPAddress->list_count(), 5);
}

// A listener whose accept queue is full never answers further calls: their
// connects hang, as to an address where nothing answers.
struct FullListener {
    Fd listener;
    std::vector<Fd> queued;
    // Opens a listener on a free port, then connects up to 16 non-blocking probes, giving each 300
    // ms to become writable. The first probe that does not is stuck behind a full queue, so fill
    // returns true. Every probe is kept so the queue stays full. If all 16 connect, fill returns
    // false and the test stops.
    bool fill(const std::string& address) {
        listener = plain_listener(address, 0, 0);
        if (!listener) return false;
        for (int i = 0; i < 16; ++i) {
            Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            sockaddr_in to = address_of(address, local_port(listener.get()));
            ::connect(probe.get(), reinterpret_cast<sockaddr*>(&to), sizeof to);
            // The connect result is ignored because a non-blocking connect normally returns before
            // it finishes. Polling for writability decides whether it was made.
            pollfd entry{probe.get(), POLLOUT, 0};
            bool made = ::poll(&entry, 1, 300) == 1;
            queued.push_back(std::move(probe));
            if (!made) return true;  // this one hangs: the queue is full
        }
        return false;
    }
    int port() const { return local_port(listener.get()); }
};

TEST_F(ChatTest, WatchdogEndsAnAttemptNobodyAnswers) {
    start(ann, "Ann");
    const std::string address = fresh_loopback_address();
    FullListener full;
    ASSERT_TRUE(full.fill(address));
    // The window dials the full listener's port instead of the chat port.
    ann.c().chattxtPort->set_text(std::to_string(full.port()));
    ann.c().chattxtTimeout->set_text("1");  // seconds; the dialog allows 2 and up

    call(ann, address);
    EXPECT_EQ(ann.status(), "Attempting to establish a connection...");
    EXPECT_FALSE(ann.c().chatcmdConnect->enabled());
    EXPECT_TRUE(ann.c().chatcmdReset->enabled());
    EXPECT_TRUE(ann.chat().chatSocket1.connecting());

    // While it is pending, Enter, a press of Connect and a friend's chat
    // start nothing new, and a new address leaves Connect off.
    int enter = 13;
    ann.c().chattxtIPAddress->on_key_press(enter);
    EXPECT_EQ(enter, 0);
    ann.c().chatcmdConnect->click();
    // A friend's chat is refused while an attempt is pending.
    EXPECT_FALSE(ann.chat().open_chat(address));
    EXPECT_FALSE(ann.c().chatcmdConnect->enabled());
    EXPECT_EQ(ann.status(), "Attempting to establish a connection...");

    const auto started = std::chrono::steady_clock::now();
    // Waits up to 10 seconds for the watchdog. At least 500 ms must pass, a lower bound under the
    // 1-second limit, so an attempt that ends at once fails the test.
    ASSERT_TRUE(run_until(loop, [&] { return ann.status() == kTimeoutText; }, 10000)) << ann.status();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    expect_idle(ann);
    EXPECT_FALSE(ann.chat().chatSocket1.connecting());
    // After the watchdog fires, no time limit remains on the socket.
    EXPECT_EQ(ann.chat().chatSocket1.time_limit(), 0);
    // The time-out is reported only in the status line, never in a message box.
    EXPECT_TRUE(ann.desktop.message_boxes.empty());

    // Cancel during an attempt ends it at once. A time-out box that holds no
    // whole number (a hand-edited store) gives the default of 20 seconds.
    ann.c().chattxtTimeout->set_text("abc");
    call(ann, address);
    EXPECT_TRUE(ann.chat().chatSocket1.connecting());
    // time_limit is in milliseconds, so the default of 20 seconds reads as 20000.
    EXPECT_EQ(ann.chat().chatSocket1.time_limit(), 20000);
    ann.c().chatcmdReset->click();
    EXPECT_EQ(ann.status(), "Idle...");
    EXPECT_FALSE(ann.chat().chatSocket1.connecting());
    expect_idle(ann);
    run_for(loop, 1500);  // no watchdog left behind
    EXPECT_EQ(ann.status(), "Idle...");
}

TEST_F(ChatTest, AConnectThatCannotStartGoesBackToIdleWithAReason) {
    start(ann, "Ann");
    struct Case {
        std::string address, port, status;
        bool connect_enabled;
    };
    // Each case gives the address, the port text, the expected start of the status, and whether
    // Connect ends up enabled. Only the empty address disables Connect.
    const std::vector<Case> cases = {
        {"", std::to_string(port), "There is no address to connect to...", false},
        {"224.0.0.1", std::to_string(port), "The connection cannot be started...  ", true},  // multicast
        {ann.address, "abc", "The connection cannot be started...  The port is not valid", true},
        {ann.address, "70000", "The connection cannot be started...  The port is not valid", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + ":" + c.port);
        ann.c().chattxtPort->set_text(c.port);
        ann.c().chattxtIPAddress->set_text(c.address);
        int enter = 13;
        ann.c().chattxtIPAddress->on_key_press(enter);  // Enter works with Connect disabled too
        EXPECT_EQ(ann.status().substr(0, c.status.size()), c.status);
        // A status ending in a space expects a reason to follow. The reason's exact text is not
        // pinned.
        if (c.status.back() == ' ') {
            EXPECT_GT(ann.status().size(), c.status.size()) << "a reason follows";
        }
        EXPECT_EQ(ann.c().chatcmdConnect->enabled(), c.connect_enabled);
        EXPECT_FALSE(ann.c().chatcmdReset->enabled());
        EXPECT_FALSE(ann.chat().chatSocket1.connecting());
        // The status must not change during the next 50 ms, proving no attempt was left running.
        run_for(loop, 50);
        EXPECT_EQ(ann.status().substr(0, c.status.size()), c.status) << "no watchdog may follow";
    }
}

TEST_F(ChatTest, APeerThatClosesTheOutgoingConnectionIsOnlyReported) {
    // Runs once with no data from the peer and once with 100000 bytes before it closes, so the
    // ignored reading is exercised with a large amount too.
    for (size_t junk : {size_t(0), size_t(100000)}) {
        SCOPED_TRACE(junk);
        ChatWindow w;
        start(w, "Ann");
        const std::string address = fresh_loopback_address();
        Fd listener = plain_listener(address, port);
        call(w, address);
        ASSERT_TRUE(connected(w));
        Fd peer = accept_within(listener.get(), 5000);
        ASSERT_TRUE(peer);
        // A peer that talks back on our connection is read and ignored.
        ASSERT_TRUE(send_all(peer.get(), std::string(junk, 'x')));
        peer.reset();
        ASSERT_TRUE(run_until(loop, [&] { return w.status() == "Disconnect..."; })) << w.status();
        expect_connected(w);
        EXPECT_EQ(w.received(), "");
        // Writes after the close are lost without a word; Cancel returns to Idle.
        type_line(w, "anyone?");
        w.c().chatcmdReset->click();
        expect_idle(w);
    }
}

TEST_F(ChatTest, TheAddressBoxRules) {
    start(ann, "Ann");
    ComboBox& box = *ann.c().chattxtIPAddress;
    // Emptying the box disables Connect and beeps once.
    box.set_text("");
    EXPECT_FALSE(ann.c().chatcmdConnect->enabled());
    EXPECT_EQ(ann.desktop.count("beep"), 1);
    // One typed character is enough to enable Connect again.
    box.type("1");
    EXPECT_TRUE(ann.c().chatcmdConnect->enabled());
    EXPECT_EQ(box.text(), "1");

    // Enter in the box while connected does nothing, and never reaches it.
    call(ann, ann.address);
    ASSERT_TRUE(connected(ann));
    // on_key_press takes the key by reference. Setting it to 0 is how the box swallows Enter.
    int enter = 13;
    box.on_key_press(enter);
    EXPECT_EQ(enter, 0);
    EXPECT_TRUE(ann.chat().chatSocket1.connected());
    // Any other key passes through unchanged.
    int other = 'x';
    box.on_key_press(other);
    EXPECT_EQ(other, 'x');
}

TEST_F(ChatTest, AFriendsChatConnectsOnlyWhenNoChatIsConnected) {
    start(ann, "Ann");
    start(bob, "Bob");
    // open_chat is reached through the ChatOpener interface. It returns whether it started a
    // connection.
    ChatOpener& opener = ann.chat();
    EXPECT_TRUE(opener.open_chat(bob.address));
    EXPECT_EQ(ann.c().chattxtIPAddress->text(), bob.address);
    ASSERT_TRUE(connected(ann));

    // Still connected: the address is shown, nothing is started.
    const std::string other = fresh_loopback_address();
    EXPECT_FALSE(opener.open_chat(other));
    EXPECT_EQ(ann.c().chattxtIPAddress->text(), other);
    EXPECT_EQ(ann.chat().chatSocket1.peer_address(), bob.address);
    EXPECT_EQ(ann.status(), "A connection was made...");
}

TEST_F(ChatTest, ClosingTheWindowClosesEveryChatSocket) {
    start(ann, "Ann");
    const std::string address = fresh_loopback_address();
    Fd listener = plain_listener(address, port);
    Fd caller = plain_connect(ann.address, port);
    ASSERT_TRUE(run_until(loop, [&] { return ann.chat().open_callers() == 1; }));
    call(ann, address);
    ASSERT_TRUE(connected(ann));
    Fd peer = accept_within(listener.get(), 5000);
    ASSERT_TRUE(peer);
    // The greeting is read off first, so the later read_to_end sees only what follows and must
    // find no goodbye.
    read_available(peer.get(), 1000, 300);  // the greeting

    ann.window->ExitProgram();
    EXPECT_FALSE(ann.chat().chatSocket1.connected());
    EXPECT_FALSE(ann.listening());
    EXPECT_EQ(ann.chat().open_callers(), 0);
    EXPECT_EQ(read_to_end(peer.get()), "") << "no goodbye at shut-down";
    EXPECT_EQ(read_to_end(caller.get()), "");
    // A new connect to Ann's address and port must fail, because her listener is closed too.
    Fd late(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to = address_of(ann.address, port);
    EXPECT_NE(::connect(late.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
}

TEST_F(ChatTest, APortInUseLeavesTheProgramWithoutAListener) {
    const std::string address = fresh_loopback_address();
    Fd taken = plain_listener(address, port);
    ASSERT_TRUE(taken);
    // Started by hand rather than through start(), because that helper asserts the listener came
    // up.
    ann.desktop.fixed_now = kNow;
    ann.start(loop, address, port, "Ann");
    EXPECT_FALSE(ann.listening());
    EXPECT_TRUE(ann.window->form.visible());
    EXPECT_TRUE(ann.desktop.message_boxes.empty());
    EXPECT_EQ(ann.status(), "Idle...");
}

}  // namespace
}  // namespace vask::test
