// The real program as assistive technology meets it, on an X server of its
// own with the accessibility bus: what a screen reader announces for each
// box, and what a screen reader, an on-screen keyboard or dictation does
// through the accessible actions and text interfaces reaching the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "about/memory_figure.h"
#include "desktop/accessible_name.h"
#include "desktop/headless_desktop.h"
#include "desktop/poll_loop.h"
#include "desktop/user_time_format.h"
#include "app/main_window.h"
#include "desktop_session.h"
#include "support/file_bytes.h"
#include "support/memory_settings.h"
#include "support/temp_dir.h"

namespace vask {
namespace {

namespace fs = std::filesystem;

// The names of the text boxes a user sees on each page of a freshly started
// window, from the controls themselves.
std::map<int, std::vector<std::string>> visible_text_box_names() {
    PollLoop loop;
    HeadlessDesktop desktop;
    test::MemorySettings settings;
    // As built, before start-up (which would also start listening for chats):
    // with no settings stored, start-up shows and hides no text box.
    MainWindow window(loop, desktop, settings);
    std::map<int, std::vector<std::string>> names;
    for (const auto& owned : window.form.controls()) {
        const Control& control = *owned;
        if (control.kind() != ControlKind::TextBox) continue;
        const Control* page = nullptr;
        bool shown = true;
        for (const Control* c = &control; c && c->kind() != ControlKind::Form; c = c->parent()) {
            if (c->kind() == ControlKind::TabPage) page = c;
            else shown = shown && c->visible();
        }
        if (page && shown) names[page->index()].push_back(accessible_name_of(control));
    }
    for (auto& [page, list] : names) std::sort(list.begin(), list.end());
    return names;
}

// Polls the settings file until it holds every line wanted (the actions run
// on the program's loop after the driver has asked).
bool settings_hold(const fs::path& ini, const std::vector<std::string>& lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = test::read_bytes(ini);
        if (std::all_of(lines.begin(), lines.end(),
                        [&](const std::string& line) { return text.find(line + "\n") != std::string::npos; }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session.unavailable().empty()) GTEST_SKIP() << session.unavailable();
        program = session.start_program(dir.path());
    }
    test::Atspi at(const std::vector<std::string>& commands) {
        return session.atspi(program->pid(), commands);
    }
    std::string log() const { return test::read_bytes(dir / "program.log"); }

    test::DesktopSession session;
    test::TempDir dir;
    std::unique_ptr<test::ChildProcess> program;
};

TEST_F(Accessibility, EveryVisibleTextBoxOnEveryPageIsNamedByItsLabel) {
    const std::map<int, std::vector<std::string>> expected = visible_text_box_names();
    const char* pages[] = {"Vask", "Kelu", "Chat", "Alive", "HTTP", "About"};
    for (int page = 0; page < 6; ++page) {
        test::Atspi answer = at({std::string("press|page tab=") + pages[page], "fields"});
        ASSERT_TRUE(answer.ok) << answer.error << "\n" << log();
        std::vector<std::string> names;
        for (const std::string& field : answer.list(1)) {
            // ROLE=NAME=LABEL
            size_t first = field.find('='), second = field.find('=', first + 1);
            std::string role = field.substr(0, first);
            std::string name = field.substr(first + 1, second - first - 1);
            std::string label = field.substr(second + 1);
            SCOPED_TRACE(std::string(pages[page]) + ": " + field);
            if (role == "combo box") {
                // Qt names a combo box by its text on Linux; its label comes as a relation.
                EXPECT_FALSE(label.empty());
                continue;
            }
            EXPECT_FALSE(name.empty());
            if (!label.empty()) {
                EXPECT_EQ(name, name_from_caption(label));
            }
            if (role == "text" || role == "password text") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        auto wanted = expected.find(page);
        const std::vector<std::string> none;
        EXPECT_EQ(names, wanted == expected.end() ? none : wanted->second) << pages[page];
    }
    // The help text shown in place of the frame is named too.
    test::Atspi help = at({"press|page tab=About", "press|push button=Help", "wait|text=Help Window"});
    EXPECT_TRUE(help.ok) << help.error;
}

TEST_F(Accessibility, ButtonsCheckBoxesOptionButtonsAndTextBoxesReachTheProgram) {
    test::Atspi answer = at({
        // Text as an on-screen keyboard or dictation puts it: replaced, or inserted.
        "set-text|text=IP Address|10.1.2.3",
        "set-text|text=Delay|7",
        "insert-text|text=Username|0|bob",
        // The check box switches the button panels through its click handler.
        "count|push button=Online htm",
        "action|check box=Manual Mode|Toggle",
        "wait|push button=Online htm",
        "count|push button=Online",
        "action|radio button=To Local System|Toggle",
        "states|radio button=To Local System",
        "states|radio button=To Remote System",
        // Hidden controls are not in the tree while hidden.
        "count|check box=Binary Transfer Mode",
        "press|push button=Save",
    });
    ASSERT_TRUE(answer.ok) << answer.error << "\n" << log();
    EXPECT_EQ(answer.text(3), "0");
    EXPECT_EQ(answer.text(6), "0");
    EXPECT_NE((" " + answer.text(8) + " ").find(" checked "), std::string::npos) << answer.text(8);
    EXPECT_EQ((" " + answer.text(9) + " ").find(" checked "), std::string::npos) << answer.text(9);
    EXPECT_EQ(answer.text(10), "0");
    // "Save" ran its click handler with what assistive technology entered.
    EXPECT_TRUE(settings_hold(dir / "VASK" / "VASK.ini",
                              {"FTP_ServerIP=10.1.2.3", "User=bob", "TimerDelayTime=7", "Manual=1"}))
        << test::read_bytes(dir / "VASK" / "VASK.ini");
}

TEST_F(Accessibility, TheHelpViewShowsTheShippedReadmeAndTheButtonSwitchesBack) {
    test::Atspi answer = at({"press|page tab=About", "press|push button=Help", "wait|text=Help Window",
                             "text|text=Help Window", "press|push button=About", "gone|text=Help Window",
                             "roles|label"});
    ASSERT_TRUE(answer.ok) << answer.error << "\n" << log();
    std::string shipped = test::read_bytes(fs::path(VASK_SOURCE_DIR) / "resources" / "readme.txt");
    std::string shown = answer.text(3);
    shipped.erase(std::remove(shipped.begin(), shipped.end(), '\r'), shipped.end());
    EXPECT_EQ(shown, shipped);
    std::vector<std::string> labels = answer.list(6);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Total Physical Memory:"), labels.end());
}

// The program keeps its own numbers in the C locale; the memory figure is
// still grouped the user's way.
TEST(AccessibilityLocale, TheMemoryFigureHasTheUsersThousandsSeparator) {
    if (!locale_installed("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is needed (scripts/install-test-tools)";
    test::DesktopSession session;
    if (!session.unavailable().empty()) GTEST_SKIP() << session.unavailable();
    test::TempDir dir;
    auto vask = session.start_program(dir.path(), {}, "", {{"LC_ALL", "de_DE.UTF-8"}});
    test::Atspi answer = session.atspi(vask->pid(), {"press|page tab=About", "roles|label"});
    ASSERT_TRUE(answer.ok) << answer.error;
    const std::uint64_t bytes = std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGESIZE));
    std::vector<std::string> labels = answer.list(1);
    EXPECT_NE(std::find(labels.begin(), labels.end(), memory_figure_text(bytes, ".")), labels.end())
        << memory_figure_text(bytes, ".");
}

}  // namespace
}  // namespace vask
