/*
 * Clicks the window's page buttons and checks the status page file that gets written, line by
 * line. It also checks the sequence of enabled states the button goes through, the title after a
 * failed write, and how each page-setting control feeds the page and is saved. The fixture pins
 * the desktop clock, so time_marker() gives the TIME marker the page writer produced.
 * watch_enabled installs a form observer for one button. file_lines splits the written file on CR
 * LF.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "publish/status_page.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;

// The file is read in binary so the CR LF pairs stay intact. Text after the last CR LF is not
// returned, so "a\r\nb\r\n" gives {"a", "b"}, and a missing file gives an empty vector.
std::vector<std::string> file_lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    return lines;
}

// The window's tests run in a folder of their own, as the page path is
// relative to the current folder.
class StatusPageWindowTest : public WindowTest {
protected:
    void SetUp() override {
        // The previous folder is saved before the change so that TearDown can return to it.
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        // Pinning the clock before any test calls start() makes the page's time and date text
        // repeatable.
        desktop.fixed_now = std::chrono::system_clock::from_time_t(1'796'828'646);
    }
    // TearDown runs before dir_ is destroyed, so the process leaves the temporary folder before it
    // is removed.
    void TearDown() override { fs::current_path(previous_); }

    // Records the enabled states a button goes through.
    void watch_enabled(Button* button) {
        window->form.set_observer([this, button](Control& control, Property what) {
            // Only Enabled changes of the watched button are recorded. Changes to other controls
            // or properties are ignored.
            if (&control == button && what == Property::Enabled) enabled_states.push_back(control.enabled());
        });
    }
    std::vector<bool> enabled_states;

    std::string time_marker() {
        // The expected marker is built with the desktop's own time and long-date formatting of the
        // pinned instant, so it follows whatever format the desktop uses.
        return "<!TIME=" + desktop.time_text(desktop.fixed_now) + " " +
               desktop.long_date_text(desktop.fixed_now) + ">";
    }

    TempDir dir_;

private:
    fs::path previous_;
};

TEST_F(StatusPageWindowTest, OnlineButtonWritesThePageWithTheInputsOfTheControls) {
    start();
    c().vask.vaskUserName->set_text("joe");
    watch_enabled(c().vask.vaskcmdCreateHTM);
    c().vask.vaskcmdCreateHTM->click();

    std::vector<std::string> lines = file_lines(dir_ / "vask.htm");
    // 35 lines is the online page with first-start settings and no rule lines.
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines[0], "<!STATUS=ONLINE>");
    EXPECT_EQ(lines[1], time_marker());
    EXPECT_EQ(lines[2], "<!IP=" + window->publisher().local_address() + ">");
    EXPECT_EQ(lines[3], "<!USER=joe>");
    // {false, true} means the button is disabled for the write and enabled again after it.
    EXPECT_EQ(enabled_states, (std::vector<bool>{false, true}));
    EXPECT_TRUE(c().vask.vaskcmdCreateHTM->enabled());
    // rfind with position 0 only matches at the start, so this checks that the title does not
    // begin with "Error".
    EXPECT_EQ(window->form.caption().rfind("Error", 0), std::string::npos);
}

TEST_F(StatusPageWindowTest, OfflineButtonWritesTheOfflinePage) {
    start();
    c().vask.vaskUserName->set_text("joe");
    c().vask.vasktxtLocalFile->set_text("out.htm");
    watch_enabled(c().vask.vaskcmdCreateOUTHTM);
    c().vask.vaskcmdCreateOUTHTM->click();

    std::vector<std::string> lines = file_lines(dir_ / "out.htm");
    // The offline page has 27 lines, and its IP marker is loopback rather than the local address.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], "<!STATUS=OFFLINE>");
    EXPECT_EQ(lines[2], "<!IP=127.0.0.1>");
    EXPECT_EQ(lines[12], "<P>joe is currently offline");
    EXPECT_EQ(enabled_states, (std::vector<bool>{false, true}));
    // The page goes to the path in vasktxtLocalFile, so no vask.htm is created alongside it.
    EXPECT_FALSE(fs::exists(dir_ / "vask.htm"));
}

TEST_F(StatusPageWindowTest, PageTakesEachSettingFromItsOwnControl) {
    start();
    c().page_settings.httptxtHtmBgColor->set_text("111111");
    c().page_settings.httptxtHtmBaseColor->set_text("222222");
    c().page_settings.httptxtHtmTitleColor->set_text("333333");
    c().page_settings.httptxtHtmTextColor->set_text("444444");
    c().page_settings.httptxtHtmMessage1->set_text("m1");
    c().page_settings.httptxtHtmMessage2->set_text("m2");
    c().page_settings.httptxtHtmMessage3->set_text("m3");
    c().page_settings.httptxtHtmMessage4->set_text("m4");
    c().page_settings.httpchkHRule->set_value(1);
    c().vask.vaskcmdCreateHTM->click();

    std::vector<std::string> lines = file_lines(dir_ / "vask.htm");
    // 43 comes from 35 plus 2 for the rule lines, plus 3 each for the third and fourth messages
    // (<LI>, text, <P>).
    ASSERT_EQ(lines.size(), 43u);
    EXPECT_EQ(lines[8], "<BODY  BGCOLOR=\"#111111\">");
    EXPECT_EQ(lines[9], "<BASEFONT FACE=\"Verdana, Arial, Helvetica\" COLOR=\"#222222\" SIZE=\"2\">");
    EXPECT_EQ(lines[10], "<FONT FACE=\"Verdana, Arial, Helvetica\" COLOR=\"#333333\" SIZE=\"6\">");
    EXPECT_EQ(lines[16], "<HR>");
    EXPECT_EQ(lines[17], "<FONT FACE=\"Verdana, Arial, Helvetica\" COLOR=\"#444444\" SIZE=\"2\">");
    // Only the first message is written without an <LI> before it; each later one gets "<LI>", its
    // text, "<P>".
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 21, lines.begin() + 35),
              (std::vector<std::string>{"<HR>", "<UL>", "m1", "<P>", "<LI>", "m2", "<P>", "<LI>", "m3",
                                        "<P>", "<LI>", "m4", "<P>", "</UL>"}));

    // The file name's surrounding blanks are trimmed. With the background box checked, the BODY
    // line uses BACKGROUND in place of BGCOLOR, unquoted.
    c().page_settings.httpBgFileName->set_text(" sky.jpg ");
    c().page_settings.httpchkBackground->set_value(1);
    c().vask.vaskcmdCreateHTM->click();
    EXPECT_EQ(file_lines(dir_ / "vask.htm").at(8), "<BODY  BACKGROUND=sky.jpg>");
}

TEST_F(StatusPageWindowTest, FailedWriteIsReportedInTheTitleAndTheButtonIsEnabledAgain) {
    start();
    c().vask.vasktxtLocalFile->set_text("missing/vask.htm");
    for (Button* button : {c().vask.vaskcmdCreateHTM, c().vask.vaskcmdCreateOUTHTM}) {
        // The caption is reset before each click, so the second button cannot pass on the first
        // button's error text.
        window->form.set_caption("Vask");
        button->click();
        // The error title is "Error " followed by the writer's "writing <path>: <reason>" text.
        // The button is enabled again, and the window stays open and visible.
        EXPECT_EQ(window->form.caption(), "Error writing missing/vask.htm: No such file or directory");
        EXPECT_TRUE(button->enabled());
        EXPECT_TRUE(window->form.visible());
    }
    EXPECT_FALSE(window->ended());
}

TEST_F(StatusPageWindowTest, PageFunctionsReportWhetherThePageWasWritten) {
    start();
    EXPECT_TRUE(window->publisher().create_online_page());
    c().vask.vasktxtLocalFile->set_text("missing/vask.htm");
    // The missing folder makes the write fail, and the function reports that as false instead of
    // ending the program.
    EXPECT_FALSE(window->publisher().create_offline_page());
}

TEST_F(StatusPageWindowTest, EveryTextBoxSavesItsWholeTextUnderItsOwnName) {
    start();
    for (TextBox* box : {c().page_settings.httpBgFileName, c().page_settings.httptxtHtmBgColor, c().page_settings.httptxtHtmBaseColor,
                         c().page_settings.httptxtHtmTitleColor, c().page_settings.httptxtHtmTextColor, c().page_settings.httptxtHtmMessage1,
                         c().page_settings.httptxtHtmMessage2, c().page_settings.httptxtHtmMessage3, c().page_settings.httptxtHtmMessage4}) {
        // Clearing the writes first leaves only this box's two saves: one after set_text and one
        // after the typed key, each holding the whole text.
        settings.writes.clear();
        box->set_text("ab");
        box->type("c");
        using Write = std::pair<std::string, std::string>;
        EXPECT_EQ(settings.writes, (std::vector<Write>{{box->name(), "ab"}, {box->name(), "abc"}}))
            << box->name();
    }
}

TEST_F(StatusPageWindowTest, BackgroundBoxEnablesTheSettingThatTakesEffectAndIsSaved) {
    start();
    settings.writes.clear();
    // Each user click toggles the box. When checked, the file name is enabled and the colour is
    // disabled, and every toggle is saved as "1" or "0".
    c().page_settings.httpchkBackground->user_click();
    EXPECT_TRUE(c().page_settings.httpBgFileName->enabled());
    EXPECT_FALSE(c().page_settings.httptxtHtmBgColor->enabled());
    c().page_settings.httpchkBackground->user_click();
    EXPECT_FALSE(c().page_settings.httpBgFileName->enabled());
    EXPECT_TRUE(c().page_settings.httptxtHtmBgColor->enabled());
    using Write = std::pair<std::string, std::string>;
    EXPECT_EQ(settings.writes,
              (std::vector<Write>{{"httpchkBackground", "1"}, {"httpchkBackground", "0"}}));
}

TEST_F(StatusPageWindowTest, RuleBoxIsSaved) {
    start();
    settings.writes.clear();
    // Two clicks turn the rule on and off again, which gives one "1" save and one "0" save.
    c().page_settings.httpchkHRule->user_click();
    c().page_settings.httpchkHRule->user_click();
    using Write = std::pair<std::string, std::string>;
    EXPECT_EQ(settings.writes, (std::vector<Write>{{"httpchkHRule", "1"}, {"httpchkHRule", "0"}}));
}

}  // namespace
}  // namespace vask::test
