/*
 * Drives the window's server fields and checks the rules that tie them together. Typing into the
 * host name or address box empties the other, but choosing a host from the list does not. The
 * connect button is enabled from the host, address and user name boxes, whatever its caption says.
 * Further tests cover select-all on focus, start-up from stored settings, the refresh and
 * clipboard commands, and the host list read from HOSTS.SAM in the current folder. Tests that
 * depend on stored settings or on that file prepare them before start().
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/current_dir.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

class ServerFieldsTest : public WindowTest {
protected:
    // The action button's enabled flag is what the address and user name rules set, so every rule
    // check here reads it.
    bool connect_enabled() { return c().vask.vaskcmdActionButton->enabled(); }
};

TEST_F(ServerFieldsTest, TypingIntoOneAddressFieldEmptiesTheOther) {
    start();
    c().vask.vaskIPAddress->set_text("10.0.0.1");
    // The address was filled with set_text, which leaves the host name alone (see the focus test).
    // Only a typed key clears the other box.
    c().vask.vaskHostname->type("f");
    EXPECT_EQ(c().vask.vaskIPAddress->text(), "");
    EXPECT_EQ(c().vask.vaskHostname->text(), "f");
    c().vask.vaskIPAddress->type("1");
    EXPECT_EQ(c().vask.vaskHostname->text(), "");
    EXPECT_EQ(c().vask.vaskIPAddress->text(), "1");
}

TEST_F(ServerFieldsTest, ChoosingAListEntryLeavesTheAddressAlone) {
    start();
    c().vask.vaskHostname->add_item("ftp.example.org");
    c().vask.vaskIPAddress->set_text("10.0.0.1");
    // Selecting a list entry changes the host text the way set_text does, so the address filled
    // above survives.
    c().vask.vaskHostname->set_list_index(0);
    EXPECT_EQ(c().vask.vaskHostname->text(), "ftp.example.org");
    EXPECT_EQ(c().vask.vaskIPAddress->text(), "10.0.0.1");
}

TEST_F(ServerFieldsTest, TheAddressRuleIgnoresTheUserName) {
    start();
    c().vask.vaskHostname->set_text("ftp.example.org");
    EXPECT_FALSE(connect_enabled());  // no user name
    // The key empties the host name first (its rule disables), then the
    // address rule enables without a user name.
    std::vector<bool> seen;
    // The button is already disabled here, so expecting exactly {true} means the host rule's
    // disabling is not reported as a change. Only the address rule's enabling is seen.
    window->form.set_observer([&](Control& control, Property what) {
        if (&control == c().vask.vaskcmdActionButton && what == Property::Enabled)
            seen.push_back(control.enabled());
    });
    c().vask.vaskIPAddress->type("1");
    EXPECT_TRUE(connect_enabled());
    EXPECT_EQ(seen, std::vector<bool>{true});
    // Typing a key and then a backspace leaves the user name empty again. It also makes the full
    // rule run once more, and that rule needs a user name even though the address is filled.
    c().vask.vaskUserName->type("j");
    c().vask.vaskUserName->type("\b");
    EXPECT_FALSE(connect_enabled());  // the full rule again
}

TEST_F(ServerFieldsTest, FullRuleTable) {
    struct Case {
        const char* host;
        const char* address;
        const char* user;
        bool enabled;
    };
    const Case cases[] = {
        {"ftp.example.org", "", "joe", true},
        {"   ", "", "joe", true},  // blanks count as filled
        {"", "10.0.0.1", "joe", true},
        {"", "", "joe", false},
        {"ftp.example.org", "", "", false},
    };
    start();
    for (const Case& test : cases) {
        c().vask.vaskHostname->set_text(test.host);
        c().vask.vaskIPAddress->set_text(test.address);
        // Emptying the user name first means setting test.user always changes the text, so the
        // rule runs for every row even when two rows share the same user.
        c().vask.vaskUserName->set_text("");
        c().vask.vaskUserName->set_text(test.user);
        // The streamed host|address|user text names the row that failed.
        EXPECT_EQ(connect_enabled(), test.enabled) << test.host << "|" << test.address << "|" << test.user;
    }
}

TEST_F(ServerFieldsTest, RulesDoNotLookAtTheConnectionState) {
    start();
    c().vask.vaskHostname->set_text("ftp.example.org");
    c().vask.vaskUserName->set_text("joe");
    // Only the caption changes, not the rules' inputs. Clearing the user name still disables the
    // button under its "Disconnect" caption.
    c().vask.vaskcmdActionButton->set_caption("Disconnect");
    c().vask.vaskUserName->set_text("");
    EXPECT_FALSE(connect_enabled());
}

TEST_F(ServerFieldsTest, FocusSelectsTheWholeText) {
    start();
    c().vask.vaskHostname->set_text("ftp.example.org");
    c().vask.vaskIPAddress->set_text("");
    c().vask.vaskIPAddress->set_text("10.0.0.1");
    c().vask.vaskHostname->got_focus();
    // 15 is the length of "ftp.example.org", so the whole host name is selected.
    EXPECT_EQ(c().vask.vaskHostname->sel_length(), 15);
    c().vask.vaskIPAddress->got_focus();
    EXPECT_EQ(c().vask.vaskIPAddress->selected_text(), "10.0.0.1");
}

TEST_F(ServerFieldsTest, StoredServerSettingsEnableConnectAtStartUp) {
    settings.values["FTP_Server"] = "ftp.example.org";
    settings.values["User"] = "joe";
    // The stored server and user values are in place before start(), so the rule sees both filled
    // and enables the button at start-up.
    start();
    EXPECT_TRUE(connect_enabled());
    EXPECT_EQ(c().vask.vaskcmdActionButton->caption(), "Connect");
}

TEST_F(ServerFieldsTest, RefreshBeforeAnyConnectionStillShowsTheCaption) {
    start();
    // "Offline" only proves that the click rewrites the caption. The caption is built from the
    // local address even though the socket never connected.
    window->form.set_caption("Offline");
    c().vask.vaskcmdRefreshIP->click();
    EXPECT_EQ(window->form.caption(), "Vask = " + window->publisher().local_address());
    EXPECT_TRUE(c().vask.vaskcmdRefreshIP->enabled());
    EXPECT_FALSE(window->publisher().vaskSocket1.connected());
}

TEST_F(ServerFieldsTest, RefreshPutsTheNewCaptionIntoTheTrayTip) {
    // With the "Tray" setting at "1", the tray menu's refresh also copies the rebuilt caption into
    // the tray icon's tip text.
    settings.values["Tray"] = "1";
    start();
    c().shell.mnuRefreshIP->click();
    EXPECT_EQ(desktop.icon.tip_text(), "Vask = " + window->publisher().local_address());
}

TEST_F(ServerFieldsTest, ClipboardGetsTheBareAddress) {
    start();
    c().shell.mnuCopyToClipboard->click();
    EXPECT_EQ(desktop.clipboard, window->publisher().local_address());
    // The clipboard is cleared as the call just before the last recorded desktop call, and the
    // clipboard ends up holding only the address, without the "Vask = " prefix.
    EXPECT_EQ(desktop.calls.at(desktop.calls.size() - 2), "clipboard_clear");
}

TEST_F(ServerFieldsTest, HostsFileOffersEveryNameInFileOrder) {
    TempDir dir;
    // The file mixes comment lines, a blank line, an indented comment, a tab separator and a
    // trailing "#" comment. Every name after the address on a line is offered, in file order, and
    // everything from "#" on is dropped.
    std::ofstream(dir / "HOSTS.SAM") << "# sample\n"
                                        "127.0.0.1   localhost loopback\n"
                                        "\n"
                                        "10.0.0.5\tftp.example.org ftp   # the server\n"
                                        "   # indented comment\n"
                                        "10.0.0.6 www.example.org\n";
    CurrentDir here(dir.path());
    start();
    EXPECT_EQ(c().vask.vaskHostname->list(),
              (std::vector<std::string>{"localhost", "loopback", "ftp.example.org", "ftp", "www.example.org"}));
    // The socket's hosts_file() stays empty after the list has been filled from this file.
    EXPECT_EQ(window->publisher().vaskSocket1.hosts_file(), "");
}

TEST_F(ServerFieldsTest, MissingHostsFileLeavesTheListEmpty) {
    TempDir dir;
    CurrentDir here(dir.path());
    // A folder with no HOSTS.SAM still lets start-up finish, with an empty host list.
    start();
    EXPECT_TRUE(c().vask.vaskHostname->list().empty());
}

}  // namespace
}  // namespace vask::test
