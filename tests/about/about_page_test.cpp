// The "About" page through the whole window: the memory figure at each
// selection of the page, the two views and the help text read on every
// click, and the home-page line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "about/help_text.h"
#include "about/memory_figure.h"
#include "desktop/user_time_format.h"
#include "support/current_dir.h"
#include "support/environment.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

TEST(MemoryFigure, KibibytesGroupedByThousandsWithTheSeparatorGiven) {
    struct Case {
        std::uint64_t bytes;
        const char* separator;
        const char* shown;
    };
    const Case cases[] = {
        {16ull << 20, ",", "16,384K"},
        {32ull << 20, ",", "32,768K"},
        // From 2 GiB on a signed 32-bit count would go negative or wrap.
        {2ull << 30, ",", "2,097,152K"},
        {3ull << 30, ",", "3,145,728K"},
        {64ull << 30, ",", "67,108,864K"},
        {64ull << 30, ".", "67.108.864K"},
        {64ull << 30, "", "67108864K"},
        {64ull << 30, "\xe2\x80\xaf", "67\xe2\x80\xaf" "108\xe2\x80\xaf" "864K"},  // narrow no-break space
        {1023, ",", "0K"},
        {999ull * 1024 + 1023, ",", "999K"},
        {1000ull * 1024, ",", "1,000K"},
        {UINT64_MAX, ",", "18,014,398,509,481,983K"},
    };
    for (const Case& c : cases) EXPECT_EQ(memory_figure_text(c.bytes, c.separator), c.shown) << c.bytes;
}

class AboutPageTest : public WindowTest {
protected:
    AboutPageControls& about() { return c().about; }
    void select_about() {
        c().shell.SSTab1->set_tab(int(Tab::Vask));
        c().shell.SSTab1->set_tab(int(Tab::About));
    }
};

TEST_F(AboutPageTest, TheMemoryFigureIsShownAtEverySelectionInTheUsersLocale) {
    if (!locale_installed("en_US.UTF-8") || !locale_installed("de_DE.UTF-8"))
        GTEST_SKIP() << "en_US.UTF-8 and de_DE.UTF-8 are needed (scripts/install-test-tools)";
    ScopedEnvironment env{{"LC_ALL", nullptr}, {"LC_NUMERIC", "en_US.UTF-8"}, {"LANG", "de_DE.UTF-8"}};
    desktop.physical_memory = 32ull << 20;
    start();
    EXPECT_EQ(about().aboutlblTotalMem->caption(), "MEMORY");
    select_about();
    EXPECT_EQ(about().aboutlblTotalMem->caption(), "32,768K");
    // A machine of 3 GiB, and the user's numbers from LANG now.
    desktop.physical_memory = 3ull << 30;
    env.set("LC_NUMERIC", nullptr);
    select_about();
    EXPECT_EQ(about().aboutlblTotalMem->caption(), "3.145.728K");
    // LC_ALL comes before the others.
    env.set("LC_ALL", "en_US.UTF-8");
    desktop.physical_memory = 64ull << 30;
    select_about();
    EXPECT_EQ(about().aboutlblTotalMem->caption(), "67,108,864K");
}

TEST_F(AboutPageTest, HelpShowsReadmeInPlaceOfTheFrameReadAfreshOnEveryClick) {
    TempDir dir;
    CurrentDir here(dir.path());
    write_bytes(dir / "readme.txt", "First line\r\nSecond line\r\n");
    start();
    c().shell.SSTab1->set_tab(int(Tab::About));
    ASSERT_TRUE(about().aboutfraFrame1->visible());
    ASSERT_FALSE(about().abouttxtHelpWindow->visible());

    about().aboutcmdHelp->click();
    EXPECT_FALSE(about().aboutfraFrame1->visible());
    EXPECT_TRUE(about().abouttxtHelpWindow->visible());
    EXPECT_EQ(about().abouttxtHelpWindow->text(), "First line\r\nSecond line\r\n");
    EXPECT_EQ(about().aboutcmdHelp->caption(), "About");

    // Changed while shown: read again on the way back, and shown next time.
    write_bytes(dir / "readme.txt", "Changed\r\n");
    about().aboutcmdHelp->click();
    EXPECT_TRUE(about().aboutfraFrame1->visible());
    EXPECT_FALSE(about().abouttxtHelpWindow->visible());
    EXPECT_EQ(about().aboutcmdHelp->caption(), "Help");
    EXPECT_EQ(about().abouttxtHelpWindow->text(), "Changed\r\n");

    // The view stays as it is when the page is left and selected again.
    about().aboutcmdHelp->click();
    c().shell.SSTab1->set_tab(int(Tab::Chat));
    c().shell.SSTab1->set_tab(int(Tab::About));
    EXPECT_TRUE(about().abouttxtHelpWindow->visible());

    // An empty file: an empty help view.
    write_bytes(dir / "readme.txt", "");
    about().aboutcmdHelp->click();
    about().aboutcmdHelp->click();
    EXPECT_TRUE(about().abouttxtHelpWindow->visible());
    EXPECT_EQ(about().abouttxtHelpWindow->text(), "");
}

TEST_F(AboutPageTest, WithoutReadmeInTheCurrentFolderTheShippedOneIsShown) {
    TempDir dir;
    CurrentDir here(dir.path());
    start();
    about().aboutcmdHelp->click();
    const auto shipped = read_bytes(std::filesystem::path(VASK_SOURCE_DIR) / "resources" / "readme.txt");
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(about().abouttxtHelpWindow->text(), shipped);
}

TEST_F(AboutPageTest, AClickOnTheHomePageCopiesItOnlyWithCopyIpToClipboard) {
    start();
    Label& home = *about().aboutlblLabel5;
    ASSERT_EQ(home.caption().rfind("https://", 0), 0u);
    desktop.clipboard = "kept";
    home.click();
    EXPECT_EQ(desktop.clipboard, "kept");
    EXPECT_EQ(desktop.count("clipboard"), 0);

    c().kelu.keluchkClipboard->set_value(1);
    home.click();
    EXPECT_EQ(desktop.clipboard, home.caption());
    EXPECT_EQ(desktop.count("clipboard_clear"), 1);
}

TEST_F(AboutPageTest, ADoubleClickOpensTheHomePageAndAFailureIsIgnored) {
    start();
    Label& home = *about().aboutlblLabel5;
    const std::string title = window->form.caption();
    // As the desktop delivers it: the first press's click, then the double-click.
    home.click();
    home.dbl_click();
    EXPECT_EQ(desktop.count("open_url " + home.caption()), 1);
    EXPECT_EQ(desktop.count("start_program"), 0);
    desktop.url_opener_works = false;
    home.dbl_click();
    EXPECT_EQ(desktop.count("open_url "), 2);
    EXPECT_TRUE(desktop.message_boxes.empty());
    EXPECT_EQ(window->form.caption(), title);
}

// ---------------------------------------------------------------- the help text itself

TEST(HelpText, AMissingOrUnreadableFileExplainsItselfInsteadOfAnEmptyBox) {
    TempDir dir;
    CurrentDir here(dir.path());
    std::string missing = help_text_from("readme.txt");
    EXPECT_NE(missing.find("readme.txt, which was not found"), std::string::npos) << missing;
    EXPECT_NE(missing.find(dir.path().string()), std::string::npos) << "names the folders looked in";
    // A folder of that name cannot be read as a file.
    std::filesystem::create_directory(dir / "folder.txt");
    std::string unreadable = help_text_from((dir / "folder.txt").string());
    EXPECT_NE(unreadable.find("cannot be read: Is a directory"), std::string::npos) << unreadable;
}

TEST(HelpText, ALongFileIsCutAtALineEndWithANote) {
    TempDir dir;
    std::string line(99, 'x');
    line += "\r\n";  // 101 bytes a line
    std::string bytes;
    while (bytes.size() < kHelpTextLimit * 2) bytes += line;
    write_bytes(dir / "readme.txt", bytes);
    std::string text = help_text_from((dir / "readme.txt").string());
    size_t kept = kHelpTextLimit / line.size() * line.size();
    ASSERT_GT(text.size(), kept);
    EXPECT_EQ(text.substr(0, kept), bytes.substr(0, kept));
    EXPECT_EQ(text.substr(kept, 3), "\r\n[") << "the note on a line of its own";
    EXPECT_NE(text.find("is not shown here"), std::string::npos);
    EXPECT_LT(text.size(), kHelpTextLimit + 400);

    // Exactly the limit: all of it, no note.
    std::string full = bytes.substr(0, kHelpTextLimit);
    write_bytes(dir / "readme.txt", full);
    EXPECT_EQ(help_text_from((dir / "readme.txt").string()), full);

    // One line longer than the limit: cut at the limit, never inside a character.
    std::string wide;
    while (wide.size() < kHelpTextLimit + 10) wide += "\xc3\xa9";  // é
    write_bytes(dir / "readme.txt", "x" + wide);
    std::string cut = help_text_from((dir / "readme.txt").string());
    EXPECT_EQ(cut.substr(0, kHelpTextLimit - 1), ("x" + wide).substr(0, kHelpTextLimit - 1));
    EXPECT_EQ(cut.substr(kHelpTextLimit - 1, 4), "\r\n\r\n");
}

TEST(HelpText, Utf8IsShownAsItIsAndOtherBytesAreReadAsWindows1252) {
    TempDir dir;
    write_bytes(dir / "utf8.txt", "Caf\xc3\xa9 \xe2\x82\xac\r\n");
    EXPECT_EQ(help_text_from((dir / "utf8.txt").string()), "Caf\xc3\xa9 \xe2\x82\xac\r\n");
    write_bytes(dir / "ansi.txt", "Caf\xe9 \x80\r\n");
    EXPECT_EQ(help_text_from((dir / "ansi.txt").string()), "Caf\xc3\xa9 \xe2\x82\xac\r\n");
}

}  // namespace
}  // namespace vask::test
