// The widgets drawn from a small form of our own: that they show what the
// controls hold, and that the user's clicks and keys reach the controls'
// handlers exactly as the headless tests drive them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "desktop/accessible_name.h"
#include "desktop/controls.h"
#include "desktop/form.h"
#include "desktop/headless_desktop.h"
#include "desktop/qt/form_view.h"
#include "desktop/qt/qt_event_loop.h"

namespace vask {
namespace {

// Builds one window with two tab pages and a button below them, then shows it and waits until it
// is exposed and active. Key and focus tests need an active window. In these tests a control's
// units come out at 15 per pixel: the 4500 by 3000 client area becomes a 300 by 200 window.
class FormViewTest : public ::testing::Test {
protected:
    FormViewTest() {
        form.client_width = 4500;
        form.client_height = 3000;
        form.set_caption("Test window");
        tabs = &form.add<TabControl>("tabs", &form);
        tabs->set_geometry({30, 30, 4400, 2400});
        one = &form.add<TabPage>("page", tabs, 0);
        one->set_caption("One");
        two = &form.add<TabPage>("page", tabs, 1);
        two->set_caption("Two");
        check = &form.add<CheckBox>("chkOption", one);
        check->set_geometry({150, 450, 1500, 300});
        check->set_caption("Option");
        label = &form.add<Label>("lblState", one);
        label->set_geometry({150, 900, 1500, 450});
        text = &form.add<TextBox>("txtName", one);
        text->set_geometry({150, 1500, 2400, 300});
        combo = &form.add<ComboBox>("cboHost", one);
        combo->set_geometry({150, 1950, 2400, 315});
        combo->add_item("alpha");
        combo->add_item("beta");
        notes = &form.add<TextBox>("txtNotes", two);
        notes->multi_line = true;
        notes->set_geometry({150, 450, 3000, 1200});
        password = &form.add<TextBox>("txtPassword", one);
        password->set_geometry({2700, 1500, 1500, 300});
        password->password_char = '*';
        password->locked = true;
        password->set_text("hidden");
        button = &form.add<Button>("cmdGo", &form);
        button->set_geometry({3000, 2550, 1200, 350});
        button->set_caption("Go");
        // The view is made after every control is added and before form.show(), so showing the
        // form reaches a view that already exists.
        view = std::make_unique<FormView>(form, desktop);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        view->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view->window()));
    }

    // qobject_cast gives nullptr when the control's widget is not a W, which is why tests check
    // for null before using the result.
    template <class W>
    W* widget(const Control& control) {
        return qobject_cast<W*>(view->widget(control));
    }

    // How many characters the widget shows for a multi-line box's text.
    static int widget_size(const TextBox& box) {
        // The control keeps CR LF line ends while the widget shows LF. For example, "a\r\nb"
        // counts as 3 characters.
        return int(QString::fromStdString(box.text()).replace(QLatin1String("\r\n"), QLatin1String("\n")).size());
    }

    // processEvents delivers the focus change, so the check that follows sees where focus really
    // is.
    void focus(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    // Members are destroyed in reverse order, so the view goes before the form and the desktop it
    // refers to, and the event loop goes last.
    QtEventLoop loop;
    HeadlessDesktop desktop;
    Form form{"frmTest"};
    TabControl* tabs;
    TabPage* one;
    TabPage* two;
    CheckBox* check;
    Label* label;
    TextBox* text;
    ComboBox* combo;
    TextBox* notes;
    TextBox* password;
    Button* button;
    std::unique_ptr<FormView> view;
};

TEST_F(FormViewTest, ACheckBoxClickRunsItsHandlerAndWhatTheHandlerChangesShowsAtOnce) {
    // The checks run right after each click, with no event processing in between. So the handler's
    // change to the label and the text box must reach their widgets inside the click itself.
    check->on_click = [&] {
        label->set_caption(check->checked() ? "on" : "off");
        text->set_enabled(!check->checked());
    };
    auto* box = widget<QCheckBox>(*check);
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(check->value(), 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(widget<QLabel>(*label)->text(), "on");
    EXPECT_FALSE(widget<QLineEdit>(*text)->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(check->value(), 0);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(widget<QLabel>(*label)->text(), "off");
    EXPECT_TRUE(widget<QLineEdit>(*text)->isEnabled());
}

TEST_F(FormViewTest, ACheckBoxShowsTheValueItsHandlerLeftNotWhatQtToggledTo) {
    // The click sets value 1, the handler puts it back to 0, and the widget must follow the
    // control rather than Qt's own toggle.
    check->on_click = [&] {
        if (check->value() == 1) check->set_value(0);  // refuses to be checked
    };
    auto* box = widget<QCheckBox>(*check);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(check->value(), 0);
    EXPECT_FALSE(box->isChecked());
}

TEST_F(FormViewTest, TypedKeysGoThroughTheKeyPressHandlerWhichMaySwallowOrReplaceThem) {
    int changes = 0;
    text->on_change = [&] { ++changes; };
    // Lower case letters lose 32 and become upper case, and a key set to 0 is dropped. So "ab#c"
    // gives "ABC" with three changes, because '#' changes nothing.
    text->on_key_press = [](int& key) {
        if (key >= 'a' && key <= 'z') key -= 32;  // upper case
        if (key == '#') key = 0;                  // never typed
    };
    auto* edit = widget<QLineEdit>(*text);
    focus(edit);
    QTest::keyClicks(edit, "ab#c");
    EXPECT_EQ(text->text(), "ABC");
    EXPECT_EQ(edit->text(), "ABC");
    EXPECT_EQ(changes, 3);
    // In the middle of the text, where the caret is.
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Left);
    // The caret went from 3 to 1 with the two Left keys. The 'x' becomes 'X' at position 1, giving
    // "AXBC" with the caret at 2.
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(text->text(), "AXBC");
    EXPECT_EQ(edit->text(), "AXBC");
    EXPECT_EQ(text->sel_start(), 2);
    EXPECT_EQ(edit->cursorPosition(), 2);
    // Backspace goes through the same handler untouched and removes the 'X' before the caret,
    // which leaves it at 1.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(text->text(), "ABC");
    EXPECT_EQ(edit->cursorPosition(), 1);
    // A selection made in the widget is what a typed key replaces.
    edit->setSelection(1, 2);
    // The selection covers "BC", so the 'z', upper-cased to 'Z', replaces both characters.
    QTest::keyClicks(edit, "z");
    EXPECT_EQ(text->text(), "AZ");
    EXPECT_EQ(edit->text(), "AZ");
}

TEST_F(FormViewTest, TypingOverASelectionHoldingTheSameCharacterReplacesIt) {
    int changes = 0;
    text->on_change = [&] { ++changes; };
    auto* edit = widget<QLineEdit>(*text);
    focus(edit);
    // A delay box that selects all on focus: "2" selected, 2.5 typed.
    text->set_text("2");
    edit->selectAll();
    changes = 0;
    // The first '2' replaces the selected "2" with itself, so the text does not change and no
    // handler runs. Only '.' and '5' count, which makes 2 changes.
    QTest::keyClicks(edit, "2.5");
    EXPECT_EQ(text->text(), "2.5");
    EXPECT_EQ(edit->text(), "2.5");
    EXPECT_EQ(changes, 2);
    text->set_text("a");
    edit->selectAll();
    // The 'a' replaces the selected "a", then 'b' follows it.
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(text->text(), "ab");
    EXPECT_EQ(edit->text(), "ab");
    // The key that leaves the text as it was still moves the caret and clears the selection.
    text->set_text("abc");
    // "b" is selected at position 1, and typing 'B' lowercased gives "b" again, so the text is
    // unchanged.
    edit->setSelection(1, 1);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_EQ(text->sel_start(), 2);
    EXPECT_EQ(text->sel_length(), 0);
}

// Text written into the widget by something other than the program must update the control and run
// on_change once per change.
TEST_F(FormViewTest, TextThatDidNotComeFromTheProgramReachesTheControl) {
    std::vector<std::string> changes;
    text->on_change = [&] { changes.push_back(text->text()); };
    auto* edit = widget<QLineEdit>(*text);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->editableTextInterface(), nullptr);
    // An on-screen keyboard or dictation: through the accessible text interface.
    face->editableTextInterface()->replaceText(0, 0, "spoken");
    EXPECT_EQ(text->text(), "spoken");
    face->editableTextInterface()->insertText(6, " word");
    EXPECT_EQ(text->text(), "spoken word");
    // Any other change of the widget's text that the program did not make.
    edit->setText("set by Qt");
    EXPECT_EQ(text->text(), "set by Qt");
    EXPECT_EQ(changes, (std::vector<std::string>{"spoken", "spoken word", "set by Qt"}));
    // The program's own change runs its handler once, not again on its way back.
    text->set_text("from code");
    // Four changes rather than five: the program's set_text runs on_change once, and pushing that
    // text into the widget does not run it again.
    EXPECT_EQ(edit->text(), "from code");
    EXPECT_EQ(changes.size(), 4u);
    // A read-only box keeps what the control holds.
    auto* secret = widget<QLineEdit>(*password);
    // The box is locked, so the widget's new text is undone and both sides still hold "hidden".
    secret->setText("changed");
    EXPECT_EQ(password->text(), "hidden");
    EXPECT_EQ(secret->text(), "hidden");

    // A combo box's edit field likewise; choosing an entry stays a click.
    int combo_clicks = 0, combo_changes = 0;
    // On a combo box, text typed into its edit field counts as a change, while picking a list
    // entry counts as a click.
    combo->on_click = [&] { ++combo_clicks; };
    combo->on_change = [&] { ++combo_changes; };
    auto* box = widget<QComboBox>(*combo);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(box->lineEdit());
    field->editableTextInterface()->replaceText(0, 0, "gamma");
    EXPECT_EQ(combo->text(), "gamma");
    EXPECT_EQ(combo_changes, 1);
    focus(box);
    // The Down key picks "alpha" from the list, which adds a click and leaves the change count at
    // the 1 from "gamma".
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(combo->text(), "alpha");
    EXPECT_EQ(combo_clicks, 1);
    EXPECT_EQ(combo_changes, 1);
}

TEST_F(FormViewTest, AMultiLineBoxHoldsCrLfLineEndsAndOtherCharactersAsUtf8) {
    // The notes box is on page Two, so that page is selected first.
    tabs->set_tab(1);
    auto* edit = widget<QPlainTextEdit>(*notes);
    ASSERT_NE(edit, nullptr);
    focus(edit);
    QTest::keyClicks(edit, "a");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "b");
    // é: not a key the control types itself.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Eacute, QString::fromUtf8("\xc3\xa9"), Qt::NoModifier);
    // The control stores CR LF and the bytes of é in UTF-8, while the widget holds LF and a single
    // QChar.
    EXPECT_EQ(notes->text(), "a\r\nb\xc3\xa9");
    EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("a\nb\xc3\xa9"));
    // "a\r\nb" is 4 bytes, and é adds 2 more, so the caret is at 6.
    EXPECT_EQ(notes->sel_start(), 6);  // after the é, in bytes
    // Backspace over é, b and the line end: whole characters each time.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Each Backspace removes one whole character: é (2 bytes), then b, then CR LF (2 bytes) as one
    // line end.
    EXPECT_EQ(notes->text(), "a\r\nb");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(notes->text(), "a\r\n");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(notes->text(), "a");
    EXPECT_EQ(edit->toPlainText(), "a");
    // Text set from code shows, with the caret where the control puts it (the end).
    notes->set_text("one\r\ntwo");
    EXPECT_EQ(edit->toPlainText(), "one\ntwo");
    // "one\ntwo" is 7 characters in the widget, so a caret at the end sits at 7.
    EXPECT_EQ(edit->textCursor().position(), 7);
}

// A page that is not shown first gets its widgets later. They must show the text and enabled state
// that their controls hold at the moment they are built.
TEST(FormViewPages, APageBuiltLaterShowsWhatItsControlsHoldByThen) {
    QtEventLoop loop;
    HeadlessDesktop desktop;
    Form form("frmPages");
    form.client_width = 4500;
    form.client_height = 3000;
    auto& tabs = form.add<TabControl>("tabs", &form);
    tabs.set_geometry({30, 30, 4400, 2400});
    form.add<TabPage>("page", &tabs, 0).set_caption("One");
    auto& two = form.add<TabPage>("page", &tabs, 1);
    two.set_caption("Two");
    auto& notes = form.add<TextBox>("txtNotes", &two);
    notes.multi_line = true;
    notes.set_geometry({150, 450, 3000, 1200});
    FormView view(form, desktop);
    QWidget* window = view.window();
    // The page not shown first has no widgets until the window is drawn...
    EXPECT_EQ(window->findChild<QPlainTextEdit*>("txtNotes"), nullptr);
    // These changes are made while the page has no widgets, so they can only show up through the
    // building step.
    notes.set_text("early\r\nnote");
    notes.set_enabled(false);
    form.show();
    // ...then it is built in the background, from what its controls hold by then.
    EXPECT_TRUE(loop.wait_until([&] { return window->findChild<QPlainTextEdit*>("txtNotes") != nullptr; }, 30000));
    // The background build may take up to 30 s, which is the wait_until limit.
    auto* edit = window->findChild<QPlainTextEdit*>("txtNotes");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), "early\nnote");
    EXPECT_FALSE(edit->isEnabled());
    // The widget exists but stays hidden until its page is selected.
    EXPECT_FALSE(edit->isVisible());
    notes.set_enabled(true);
    EXPECT_TRUE(edit->isEnabled());
    tabs.set_tab(1);
    EXPECT_TRUE(edit->isVisible());
}

// Here there is no show and no event loop. Selecting a page or asking the view for a widget must
// build that page right away.
TEST(FormViewPages, SelectingAPageOrAskingForItsWidgetsBuildsItAtOnce) {
    HeadlessDesktop desktop;
    Form form("frmPages");
    auto& tabs = form.add<TabControl>("tabs", &form);
    tabs.set_geometry({30, 30, 4400, 2400});
    form.add<TabPage>("page", &tabs, 0).set_caption("One");
    auto& two = form.add<TabPage>("page", &tabs, 1);
    auto& three = form.add<TabPage>("page", &tabs, 2);
    auto& name = form.add<TextBox>("txtName", &two);
    name.set_text("two");
    auto& more = form.add<TextBox>("txtMore", &three);
    more.set_text("three");
    FormView view(form, desktop);
    QWidget* window = view.window();
    ASSERT_EQ(window->findChild<QLineEdit*>("txtName"), nullptr);
    tabs.set_tab(1);
    auto* edit = window->findChild<QLineEdit*>("txtName");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "two");
    ASSERT_EQ(window->findChild<QLineEdit*>("txtMore"), nullptr);
    // Page three was never selected, so asking for its widget builds that page on demand.
    auto* asked = qobject_cast<QLineEdit*>(view.widget(more));
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->text(), "three");
}

TEST_F(FormViewTest, AppendedTextShowsAtTheEndAndALineEndSplitAcrossTwoAppendsIsOne) {
    tabs->set_tab(1);
    auto* edit = widget<QPlainTextEdit>(*notes);
    ASSERT_NE(edit, nullptr);
    notes->set_text("first");
    // The "\r" is shown in its own pass of the loop. The "\n" that arrives next must join it as
    // one line end rather than adding a second one.
    notes->append(" line\r");
    QApplication::processEvents();  // shown in a later pass of the loop than the rest
    notes->append("\nsecond\r\n");
    notes->append("caf\xc3\xa9");
    QApplication::processEvents();
    EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("first line\nsecond\ncaf\xc3\xa9"));
    // Selecting the whole text, as a box scrolled to its end is after each
    // append: what is still to be shown is shown first.
    notes->append("!");
    // select forces the pending "!" to be shown before the selection is applied, so the selection
    // spans the whole shown text.
    notes->select(0, int(notes->text().size()));
    EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("first line\nsecond\ncaf\xc3\xa9!"));
    EXPECT_EQ(edit->textCursor().selectionStart(), 0);
    EXPECT_EQ(edit->textCursor().selectionEnd(), edit->toPlainText().size());
    // A whole new text replaces what was appended and not shown yet.
    notes->append("dropped");
    // set_text drops "dropped", which was appended but not yet shown.
    notes->set_text("new");
    QApplication::processEvents();
    EXPECT_EQ(edit->toPlainText(), "new");
    // Many small pieces: each costs what it adds (a slow path would take minutes here).
    std::string piece(256, 'x');
    // 4096 pieces of 256 characters each, ending in a plain '\n', add 1,048,576 characters. Events
    // are processed after every 64th append.
    piece.back() = '\n';
    for (int i = 0; i < 4096; ++i) {
        notes->append(piece);
        if (i % 64 == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
    // characterCount includes the document's final paragraph separator, hence the minus one. The
    // pieces use bare LF, so the count maps one to one onto the control's text.
    EXPECT_EQ(edit->document()->characterCount() - 1, widget_size(*notes));
}

TEST_F(FormViewTest, FocusSetByTheProgramMovesItAndRunsTheHandlerOnce) {
    int got_focus = 0;
    text->on_got_focus = [&] { ++got_focus; };
    // Focus set from code moves the widget focus and runs on_got_focus once, not a second time
    // when Qt reports the move.
    text->set_focus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), widget<QLineEdit>(*text));
    EXPECT_EQ(got_focus, 1);
    // The user's own move still runs it.
    focus(widget<QComboBox>(*combo));
    // The focus goes to the combo box first, so coming back to the text box is a real move that
    // the user made.
    focus(widget<QLineEdit>(*text));
    EXPECT_EQ(got_focus, 2);
}

TEST_F(FormViewTest, AFramesColourIsItsCaptionsNotItsControls) {
    auto& frame = form.add<Frame>("fraGroup", one);
    frame.set_geometry({2700, 450, 1500, 900});
    auto& inside = form.add<Button>("cmdInside", &frame);
    inside.set_geometry({100, 300, 1000, 350});
    inside.set_caption("Inside");
    auto* button = widget<QPushButton>(inside);
    ASSERT_NE(button, nullptr);
    const QColor standard = button->palette().color(QPalette::ButtonText);
    // The colour is written as 0x00BBGGRR. The frame's caption turns grey, but the button inside
    // it must keep its own standard text colour.
    frame.set_colors(0x00C0C0C0, kDefaultColor);  // light grey, as a blinking caption
    EXPECT_EQ(view->widget(frame)->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), standard);
}

TEST_F(FormViewTest, ATextPaneShowsItsSelectionOnlyWhileItHasTheFocus) {
    tabs->set_tab(1);
    auto* edit = widget<QPlainTextEdit>(*notes);
    notes->set_text("all of it");
    notes->select(0, 9);
    auto hidden = [&] {
        const QPalette p = edit->palette();
        // When Highlight equals Base, the selected text is drawn like the rest, so the selection
        // does not show.
        return p.color(QPalette::Highlight) == p.color(QPalette::Base);
    };
    EXPECT_TRUE(hidden());
    focus(edit);
    EXPECT_FALSE(hidden());
    focus(widget<QPushButton>(*button));
    EXPECT_TRUE(hidden());
}

TEST_F(FormViewTest, EscReachesTheWindowsKeyDownWhereverTheFocusIs) {
    std::vector<int> codes;
    // Escape arrives as 27 and F1 as 112, whichever widget has the focus.
    form.on_key_down = [&](int& code, int) { codes.push_back(code); };
    focus(widget<QLineEdit>(*text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    focus(widget<QCheckBox>(*check));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    focus(widget<QPushButton>(*button));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(codes, (std::vector<int>{27, 27, 112}));
}

TEST_F(FormViewTest, TheTabsFollowTheControlAndAClickOnATabSelectsItThroughTheControl) {
    auto* tab_widget = widget<QTabWidget>(*tabs);
    ASSERT_NE(tab_widget, nullptr);
    ASSERT_EQ(tab_widget->count(), 2);
    EXPECT_EQ(tab_widget->tabText(0), "One");
    EXPECT_EQ(tab_widget->tabText(1), "Two");
    std::vector<int> previous;
    tabs->on_tab_change = [&](int before) { previous.push_back(before); };
    QTabBar* bar = tab_widget->tabBar();
    // The click lands on the centre of tab 1. on_tab_change receives the index of the tab before
    // the change, which is 0.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(tabs->tab(), 1);
    EXPECT_EQ(previous, std::vector<int>{0});
    tabs->set_tab(0);
    EXPECT_EQ(tab_widget->currentIndex(), 0);
    // A handler that sends the user back: the tab shows where the control is.
    tabs->on_tab_change = [&](int) {
        // The handler moves back to tab 0 when tab 1 is chosen, and the widget must end on tab 0
        // as well.
        if (tabs->tab() == 1) tabs->set_tab(0);
    };
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(tabs->tab(), 0);
    EXPECT_EQ(tab_widget->currentIndex(), 0);
}

TEST_F(FormViewTest, PlacesFontsAndColoursAreTheControls) {
    auto* tab_widget = widget<QTabWidget>(*tabs);
    QLabel* shown = widget<QLabel>(*label);
    // Page controls are placed relative to the tab control, its tab row included.
    EXPECT_EQ(shown->mapTo(tab_widget, QPoint(0, 0)), QPoint(10, 60));
    // Geometry 150, 900, 1500, 450 divided by 15 gives position 10, 60 and size 100 by 30. The tab
    // control's 30, 30, 4400, 2400 gives 2, 2, 293, 160, with 4400/15 = 293.3 cut down to 293.
    EXPECT_EQ(shown->size(), QSize(100, 30));
    EXPECT_EQ(tab_widget->geometry(), QRect(2, 2, 293, 160));
    EXPECT_EQ(view->window()->size(), QSize(300, 200));
    EXPECT_EQ(view->window()->windowTitle(), "Test window");
    // In 0x00BBGGRR form, 0x000000FF is red and 0x00FF0000 is blue.
    label->set_colors(0x000000FF, 0x00FF0000);  // red on blue, as 0x00BBGGRR
    EXPECT_EQ(shown->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(shown->palette().color(QPalette::Window), QColor(0, 0, 255));
    label->set_font(Font{"Arial", 9.0, true});
    EXPECT_DOUBLE_EQ(shown->font().pointSizeF(), 9.0);
    EXPECT_TRUE(shown->font().bold());
    label->set_geometry({300, 600, 750, 300});
    // 300 and 600 divided by 15 give 20 and 40.
    EXPECT_EQ(shown->mapTo(tab_widget, QPoint(0, 0)), QPoint(20, 40));
    label->set_visible(false);
    EXPECT_TRUE(shown->isHidden());
    auto* secret = widget<QLineEdit>(*password);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(secret->isReadOnly());
    EXPECT_EQ(secret->text(), "hidden");
}

TEST_F(FormViewTest, AListChoiceIsAClickAndEditingTheTextIsAChange) {
    int clicks = 0, changes = 0;
    combo->on_click = [&] { ++clicks; };
    combo->on_change = [&] { ++changes; };
    auto* box = widget<QComboBox>(*combo);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 2);
    focus(box);
    QTest::keyClick(box, Qt::Key_Down);  // picks "alpha" from the list
    EXPECT_EQ(combo->list_index(), 0);
    EXPECT_EQ(combo->text(), "alpha");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 0);
    // end(false) moves the caret to the end without selecting, so the 'x' is added after "alpha"
    // rather than replacing it.
    box->lineEdit()->end(false);
    QTest::keyClicks(box, "x");
    EXPECT_EQ(combo->text(), "alphax");
    EXPECT_EQ(box->currentText(), "alphax");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);
    combo->add_item("gamma");
    EXPECT_EQ(box->count(), 3);
    // Adding an item leaves the edited text in place.
    EXPECT_EQ(box->currentText(), "alphax");
}

TEST_F(FormViewTest, EnterPressesTheDefaultButton) {
    int clicks = 0;
    button->on_click = [&] { ++clicks; };
    button->set_default(true);
    // Enter is pressed with the focus in the text box, not on the button, and it still clicks the
    // default button once.
    focus(widget<QLineEdit>(*text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FormViewTest, AControlMadeAfterTheWindowWasBuiltGetsItsWidgetWhenItChanges) {
    auto& late = form.add<Button>("cmdLate", one);
    late.set_geometry({3000, 450, 1000, 350});
    late.set_caption("Late");
    // A control added after the view was built gets its widget once it is changed. 3000 and 450
    // divided by 15 place it at 200, 30.
    auto* shown = qobject_cast<QPushButton*>(view->widget("cmdLate"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), "Late");
    EXPECT_EQ(shown->mapTo(widget<QTabWidget>(*tabs), QPoint(0, 0)), QPoint(200, 30));
}

TEST_F(FormViewTest, TheCloseBoxRunsQueryUnloadAndUnloadOnly) {
    std::vector<std::string> order;
    int cancel_next = 1;
    // on_query_unload runs first each time, and a non-zero cancel stops the close. The first close
    // is cancelled and the second is let through.
    form.on_query_unload = [&](int& cancel) {
        order.push_back("query_unload");
        cancel = cancel_next;
    };
    form.on_unload = [&] { order.push_back("unload"); };
    bool unloaded = false;
    view->on_unloaded = [&] { unloaded = true; };
    view->window()->close();  // cancelled by the form
    EXPECT_EQ(order, std::vector<std::string>{"query_unload"});
    EXPECT_TRUE(view->window()->isVisible());
    cancel_next = 0;
    view->window()->close();
    EXPECT_EQ(order, (std::vector<std::string>{"query_unload", "query_unload", "unload"}));
    EXPECT_FALSE(view->window()->isVisible());
    EXPECT_TRUE(form.unloaded());
    // on_unloaded runs only on a later pass of the event loop, hence processEvents.
    QApplication::processEvents();
    EXPECT_TRUE(unloaded);
}

TEST(FormViewStatusBar, PanelsHaveTheirWidthsAndAlignmentAndTheClockPanelShowsTheTime) {
    HeadlessDesktop desktop;
    // A fixed time makes the clock panel's text predictable.
    desktop.fixed_now = SystemTime(std::chrono::seconds(1700000000));
    Form form("frmBar");
    form.client_width = 7680;
    form.client_height = 600;
    auto& bar = form.add<StatusBar>("sbStatus", &form);
    bar.set_geometry({72, 72, 7464, 312});
    StatusBar::Panel state;
    state.alignment = StatusBar::Panel::Align::Center;
    state.width = state.min_width = 2117;
    state.text = "Disconnected";
    bar.add_panel(state);
    StatusBar::Panel clock;
    clock.alignment = StatusBar::Panel::Align::Center;
    clock.style = StatusBar::Panel::Style::Time;
    clock.width = clock.min_width = 1764;
    bar.add_panel(clock);
    StatusBar::Panel log;
    log.width = 9208;
    log.min_width = 2117;
    log.spring = true;
    bar.add_panel(log);
    FormView view(form, desktop);
    auto panel = [&](int n) {
        return view.window()->findChild<QLabel*>(QString("sbStatus.panel%1").arg(n));
    };
    ASSERT_NE(panel(3), nullptr);
    EXPECT_EQ(panel(1)->text(), "Disconnected");
    // 2117/15 = 141.1 gives 141 pixels, and 1764/15 = 117.6 gives 118.
    EXPECT_EQ(panel(1)->width(), 141);
    EXPECT_EQ(panel(2)->width(), 118);
    // The bar is 7464/15 = 497.6, so 498 pixels wide. The spring panel takes what is left after
    // the two fixed panels and 4 more pixels, which is 235.
    EXPECT_EQ(panel(3)->width(), 498 - 141 - 118 - 4);  // the rest of the bar
    EXPECT_TRUE(panel(1)->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(panel(3)->alignment() & Qt::AlignLeft);
    EXPECT_EQ(panel(2)->text().toStdString(), desktop.time_text(desktop.fixed_now));
    bar.set_panel_text(3, "USER anonymous");
    EXPECT_EQ(panel(3)->text(), "USER anonymous");
}

// A small form for what assistive technology sees and does.
class FormViewAccessibility : public ::testing::Test {
protected:
    // Each box sits to the right of its label inside a captioned frame, so the tests can check
    // that a box takes its accessible name from its label and not from the frame.
    FormViewAccessibility() {
        form.client_width = 6000;
        form.client_height = 4000;
        frame = &form.add<Frame>("fraInfo", &form);
        frame->set_caption("System Information");
        frame->set_geometry({100, 100, 5800, 2400});
        auto& host_label = form.add<Label>("lblHost", frame);
        host_label.set_caption("Hostname:");
        host_label.set_geometry({100, 300, 900, 264});
        host = &form.add<ComboBox>("cboHost", frame);
        host->set_geometry({1100, 280, 3000, 300});
        name_label = &form.add<Label>("lblName", frame);
        name_label->set_caption("Name :");
        name_label->set_geometry({100, 700, 900, 264});
        name = &form.add<TextBox>("txtName", frame);
        name->set_geometry({1100, 680, 3000, 300});
        hidden = &form.add<TextBox>("txtHidden", frame);
        hidden->set_geometry({1100, 1100, 3000, 300});
        hidden->set_visible(false);
        near = &form.add<OptionButton>("optNear", frame);
        near->set_caption("Near");
        near->set_geometry({100, 1500, 1500, 300});
        near->set_value(true);
        far = &form.add<OptionButton>("optFar", frame);
        far->set_caption("Far");
        far->set_geometry({100, 1850, 1500, 300});
        check = &form.add<CheckBox>("chkManual", &form);
        check->set_caption("Manual Mode");
        check->set_geometry({100, 2700, 2000, 300});
        button = &form.add<Button>("cmdSave", &form);
        button->set_caption("Save");
        button->set_geometry({3000, 2700, 1200, 350});
        view = std::make_unique<FormView>(form, desktop);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    }
    QAccessibleInterface* face(const Control& control) {
        // Qt builds a widget's accessible interface when it is first asked for, and this helper
        // looks it up fresh each time.
        return QAccessible::queryAccessibleInterface(view->widget(control));
    }
    // The controls' widgets a screen reader finds in the frame.
    std::vector<QObject*> frame_children() {
        std::vector<QObject*> children;
        QAccessibleInterface* container = face(*frame);
        // These are the accessible children the frame reports, which are not always the same as
        // its child widgets.
        for (int i = 0; i < container->childCount(); ++i) children.push_back(container->child(i)->object());
        return children;
    }

    QtEventLoop loop;
    HeadlessDesktop desktop;
    Form form{"frmA11y"};
    Frame* frame;
    ComboBox* host;
    Label* name_label;
    TextBox* name;
    TextBox* hidden;
    OptionButton* near;
    OptionButton* far;
    CheckBox* check;
    Button* button;
    std::unique_ptr<FormView> view;
};

TEST_F(FormViewAccessibility, EachBoxIsNamedByItsLabelNotByItsFrame) {
    // The trailing colon and the space before it are removed, so "Name :" becomes "Name" and
    // "Hostname:" becomes "Hostname".
    EXPECT_EQ(face(*name)->text(QAccessible::Name), "Name");
    EXPECT_EQ(view->widget(*host)->accessibleName(), "Hostname");
    EXPECT_EQ(qobject_cast<QComboBox*>(view->widget(*host))->lineEdit()->accessibleName(), "Hostname");
    auto* label = qobject_cast<QLabel*>(view->widget(*name_label));
    EXPECT_EQ(label->buddy(), view->widget(*name));
    // The relation a screen reader follows from the box to its label.
    bool labelled = false;
    // The box's Label relations are searched for the label widget.
    for (const auto& [other, relation] : face(*name)->relations(QAccessible::Label))
        labelled = labelled || other->object() == label;
    EXPECT_TRUE(labelled);
    // A new caption renames the box.
    name_label->set_caption("Full Name:");
    // "Full Name:" becomes "Full Name" as soon as the caption changes.
    EXPECT_EQ(face(*name)->text(QAccessible::Name), "Full Name");
    EXPECT_EQ(face(*frame)->text(QAccessible::Name), "System Information");
}

TEST_F(FormViewAccessibility, HiddenControlsAreOutOfTheTreeWhileHidden) {
    QWidget* hidden_widget = view->widget(*hidden);
    std::vector<QObject*> children = frame_children();
    EXPECT_EQ(std::count(children.begin(), children.end(), hidden_widget), 0);
    // The six are lblHost, lblName, cboHost, txtName, optNear and optFar. The hidden box is left
    // out.
    EXPECT_EQ(children.size(), 6u);  // two labels, combo, text box, two options
    EXPECT_EQ(face(*frame)->indexOfChild(face(*hidden)), -1);
    hidden->set_visible(true);
    children = frame_children();
    EXPECT_EQ(std::count(children.begin(), children.end(), hidden_widget), 1);
    EXPECT_EQ(face(*frame)->child(face(*frame)->indexOfChild(face(*hidden))), face(*hidden));
    name->set_visible(false);
    children = frame_children();
    EXPECT_EQ(std::count(children.begin(), children.end(), view->widget(*name)), 0);
}

TEST_F(FormViewAccessibility, ActionsOfACheckBoxAnOptionButtonAndAButtonRunTheirHandlers) {
    int check_clicks = 0, far_clicks = 0, saves = 0;
    check->on_click = [&] { ++check_clicks; };
    far->on_click = [&] { ++far_clicks; };
    button->on_click = [&] { ++saves; };
    using Action = QAccessibleActionInterface;

    // The toggle action runs its handler before doAction returns.
    face(*check)->actionInterface()->doAction(Action::toggleAction());
    EXPECT_EQ(check->value(), 1);
    EXPECT_EQ(check_clicks, 1);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(view->widget(*check))->isChecked());
    face(*check)->actionInterface()->doAction(Action::pressAction());
    // The press action's handler runs only once the loop turns, hence the wait.
    EXPECT_TRUE(loop.wait_until([&] { return check_clicks == 2; }, 5000));
    EXPECT_EQ(check->value(), 0);

    // An option button is a radio button to a screen reader, and choosing it clears the other.
    QAccessibleInterface* option = face(*far);
    // optNear started chosen, so choosing optFar must clear it.
    EXPECT_EQ(option->role(), QAccessible::RadioButton);
    EXPECT_FALSE(option->state().checked);
    EXPECT_TRUE(option->actionInterface()->actionNames().contains(Action::toggleAction()));
    option->actionInterface()->doAction(Action::toggleAction());
    EXPECT_TRUE(far->value());
    EXPECT_FALSE(near->value());
    EXPECT_EQ(far_clicks, 1);
    EXPECT_TRUE(option->state().checked);
    EXPECT_FALSE(face(*near)->state().checked);
    // Toggling the chosen one again leaves it chosen, as a click does.
    option->actionInterface()->doAction(Action::toggleAction());
    // The second toggle leaves optFar chosen and does not run its handler again, so far_clicks
    // stays 1.
    EXPECT_TRUE(far->value());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(view->widget(*far))->isChecked());
    EXPECT_EQ(far_clicks, 1);

    face(*button)->actionInterface()->doAction(Action::pressAction());
    EXPECT_TRUE(loop.wait_until([&] { return saves == 1; }, 5000));
}

}  // namespace
}  // namespace vask
