// The desktop services on Qt, driven as a user would answer them. Nothing
// here touches this machine's clock, and the tray is the offscreen one
// (there is no notification area).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "desktop/controls.h"
#include "desktop/form.h"
#include "desktop/qt/qt_desktop.h"
#include "desktop/qt/qt_event_loop.h"
#include "desktop/user_time_format.h"
#include "desktop_session.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vask {
namespace {

// Runs `act` on the dialog or menu once it is open.
void when_open(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
    // The calls that open a dialog or menu block in their own event loop, so this heap timer must
    // already be polling, every 10 ms, before they are made; it then fires inside that loop.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, find, act] {
        if (QWidget* open = find()) {
            // Stopping before act runs keeps act from running twice if it spins an event loop
            // itself, and deleteLater defers the delete because the timer is still emitting its
            // timeout.
            poll->stop();
            poll->deleteLater();
            act(open);
        }
    });
    poll->start();
}

// The box is read and answered with Cancel while it is still open; the captured values are checked
// only after message_box has returned.
TEST(QtDesktop, AMessageBoxHasItsTitleTextIconButtonsAndDefaultAndGivesTheAnswer) {
    QtDesktop desktop;
    QString title, text, default_text;
    bool plain = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    when_open([] { return QApplication::activeModalWidget(); }, [&](QWidget* open) {
        auto* box = qobject_cast<QMessageBox*>(open);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        plain = box->textFormat() == Qt::PlainText;
        icon = box->icon();
        default_text = box->defaultButton()->text();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        box->button(QMessageBox::Cancel)->click();
    });
    MessageBoxRequest request;
    request.title = "Vask";
    request.text = "Save the <b>changes</b>?";
    request.buttons = MessageButtons::YesNoCancel;
    request.icon = MessageIcon::Question;
    // The default is a zero-based index into the YesNoCancel buttons: 0 is Yes, 1 is No, 2 is
    // Cancel, hence the "No" expected below.
    request.default_button = 1;
    EXPECT_EQ(desktop.message_box(request), MessageAnswer::Cancel);
    EXPECT_EQ(title, "Vask");
    EXPECT_EQ(text, "Save the <b>changes</b>?");
    EXPECT_TRUE(plain);  // shown as written, never as markup
    EXPECT_EQ(icon, QMessageBox::Question);
    // Ampersands are removed because a button's text may carry a mnemonic marker, as in "&No".
    EXPECT_EQ(default_text.remove('&'), "No");
    EXPECT_EQ(buttons.size(), 3);
}

TEST(QtDesktop, AnInputBoxGivesTheTextEnteredOrNothingWhenCancelled) {
    QtDesktop desktop;
    // The first box is accepted after its prefilled "old" is replaced; the second is rejected, and
    // a rejected box yields an empty string.
    when_open([] { return QApplication::activeModalWidget(); }, [](QWidget* open) {
        auto* dialog = qobject_cast<QInputDialog*>(open);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->textValue(), "old");
        dialog->setTextValue("new name");
        dialog->accept();
    });
    EXPECT_EQ(desktop.input_box("Name?", "Friend", "old"), "new name");
    when_open([] { return QApplication::activeModalWidget(); },
              [](QWidget* open) { qobject_cast<QDialog*>(open)->reject(); });
    EXPECT_EQ(desktop.input_box("Name?", "Friend", "old"), "");
}

// Trace: the unpaired off leaves no override cursor; two ons and one off leave depth 1 and the
// busy cursor; the last off brings depth to 0 and removes it.
TEST(QtDesktop, BusyPointerPairsNestAndAnUnpairedOffChangesNothing) {
    QtDesktop desktop;
    desktop.set_busy_pointer(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    desktop.set_busy_pointer(true);
    desktop.set_busy_pointer(true);
    desktop.set_busy_pointer(false);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    desktop.set_busy_pointer(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(desktop.busy_depth(), 0);
}

TEST(QtDesktop, WithoutANotificationAreaTheIconIsRefusedAndTrayMessagesReachTheForm) {
    QtDesktop desktop;
    // Every expectation below depends on the offscreen platform having no system tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // offscreen
    NotifyIconRecord record;
    record.set_tip("Vask = 192.168.0.5");
    // Add, Modify and Delete all report failure, and no tray icon object is made.
    EXPECT_FALSE(desktop.notify_icon(NotifyIconMessage::Add, record));
    EXPECT_EQ(desktop.tray_icon(), nullptr);
    EXPECT_FALSE(desktop.notify_icon(NotifyIconMessage::Modify, record));
    EXPECT_FALSE(desktop.notify_icon(NotifyIconMessage::Delete, record));

    Form form("frmMain");
    std::vector<int> xs;
    // Tray activations reach the form as mouse moves with button 0 and y 0, the message number
    // times 15 being passed as x.
    form.on_mouse_move = [&](int button, int, int x, int y) {
        EXPECT_EQ(button, 0);
        EXPECT_EQ(y, 0);
        xs.push_back(x);
    };
    // Attached with no window, the form still gets the tray messages.
    desktop.attach(form, nullptr);
    desktop.tray_activated(QSystemTrayIcon::Trigger);  // a single click: nothing
    desktop.tray_activated(QSystemTrayIcon::DoubleClick);
    desktop.tray_activated(QSystemTrayIcon::Context);
    // Trigger sends nothing; DoubleClick then Context give 515 * 15 and 517 * 15, in that order.
    EXPECT_EQ(xs, (std::vector<int>{515 * 15, 517 * 15}));
}

TEST(QtDesktop, ThePopupMenuShowsTheItemsAndRunsTheChosenOnesHandler) {
    QtDesktop desktop;
    Form form("frmMain");
    // Items are added with the menu as parent, and the popup lists them in the order added, with
    // their checked states.
    auto& menu = form.add<Menu>("mnuMain", &form);
    auto& online = form.add<MenuItem>("mnuAutoOnline", &menu);
    online.set_caption("Online");
    online.set_checked(true);
    auto& offline = form.add<MenuItem>("mnuAutoOffline", &menu);
    offline.set_caption("Offline");
    auto& main = form.add<MenuItem>("mnuOpen", &menu);
    main.set_caption("Main");
    std::vector<std::string> clicked;
    online.on_click = [&] { clicked.push_back("online"); };
    offline.on_click = [&] { clicked.push_back("offline"); };
    main.on_click = [&] { clicked.push_back("main"); };
    QStringList captions;
    std::vector<bool> checks;
    when_open([] { return QApplication::activePopupWidget(); }, [&](QWidget* open) {
        auto* shown = qobject_cast<QMenu*>(open);
        ASSERT_NE(shown, nullptr);
        for (QAction* action : shown->actions()) {
            captions << action->text();
            checks.push_back(action->isChecked());
        }
        // Two Down presses and Return choose the second item, Offline, so its handler alone must
        // run.
        QTest::keyClick(shown, Qt::Key_Down);
        QTest::keyClick(shown, Qt::Key_Down);
        QTest::keyClick(shown, Qt::Key_Return);
    });
    // popup_menu returns only once the menu has closed, so captions, checks and clicks are all
    // complete when checked.
    desktop.popup_menu(menu);
    EXPECT_EQ(captions, (QStringList{"Online", "Offline", "Main"}));
    EXPECT_EQ(checks, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(clicked, std::vector<std::string>{"offline"});
}

TEST(QtDesktop, AProgramStartsFromItsArgumentsWithoutAShell) {
    QtDesktop desktop;
    QtEventLoop loop;
    test::TempDir dir;
    // A shell would split this name and run the $(...) in it.
    std::string name = (dir / "a b;$(touch shell-ran)").string();
    // start_program returns as soon as the child is started, without waiting for it, so the file
    // appears later and is waited for.
    ASSERT_TRUE(desktop.start_program({"/usr/bin/touch", name}));
    loop.start_timer(10, [] {});  // a wait looks again after each event: this gives it some
    EXPECT_TRUE(loop.wait_until([&] { return std::filesystem::exists(name); }, 30000));
    EXPECT_FALSE(std::filesystem::exists(dir / "shell-ran"));
    // An empty argument list starts nothing and gives false.
    EXPECT_FALSE(desktop.start_program({}));
}

// Opens an address with an xdg-open of our own, first on the PATH, which
// writes down what it was asked to open (and needs no browser).
void expect_opened_with_xdg_open() {
    QtDesktop desktop;
    QtEventLoop loop;
    test::TempDir dir;
    const auto opened = dir / "opened";
    const std::string file = opened.string();
    // The script writes a temporary file and renames it, so the wait below never sees a
    // half-written record.
    test::write_bytes(dir / "xdg-open", "#!/bin/sh\nprintf '%s' \"$*\" > '" + file + ".tmp'\n" +
                                            "mv '" + file + ".tmp' '" + file + "'\n");
    // owner_all makes the script executable, which PATH lookup needs.
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    // The folder goes first on PATH so this script is found before any installed xdg-open.
    test::ScopedEnvironment env{{"PATH", (dir.path().string() + ":" + std::getenv("PATH")).c_str()},
                                {"BROWSER", nullptr}, {"DEFAULT_BROWSER", nullptr}};
    // The "?" and "&" would be split or acted on by a shell; the script records "$*", so the exact
    // match below shows one untouched argument arrived.
    const std::string address = "http://127.0.0.1:9/vask-home?a=1&b=2";
    ASSERT_TRUE(desktop.open_url(address));
    loop.start_timer(10, [] {});
    EXPECT_TRUE(loop.wait_until([&] { return std::filesystem::exists(opened); }, 30000));
    EXPECT_EQ(test::read_bytes(opened), address);
    // Not an address: nothing is started.
    EXPECT_FALSE(desktop.open_url("no address at all"));
    // An empty string is not an address either and gives false.
    EXPECT_FALSE(desktop.open_url(""));
}

// Offscreen, where Qt has no desktop services: xdg-open is started directly.
TEST(QtDesktop, AnAddressOpensWithTheDesktopsOpenerWithoutWaitingForIt) {
    if (QGuiApplication::platformName() != "offscreen") GTEST_SKIP() << "runs offscreen";
    expect_opened_with_xdg_open();
}

// On X, through Qt's desktop services. Run by the test below in a copy of
// this test program on an X server of its own.
TEST(QtDesktopOnX, AnAddressOpensThroughTheDesktopServices) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs on X only";
    expect_opened_with_xdg_open();
}

TEST(QtDesktop, OnXTheAddressGoesThroughTheDesktopServices) {
    // Under offscreen this starts Xvfb and reruns this very binary, found through /proc/self/exe,
    // with only the QtDesktopOnX test selected and the xcb platform.
    if (QGuiApplication::platformName() != "offscreen") GTEST_SKIP() << "starts the X run";
    test::Xvfb x;
    if (x.display().empty()) GTEST_SKIP() << "Xvfb is not there";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    test::ChildResult run = test::run_child(
        {self, "--gtest_filter=QtDesktopOnX.*"}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display()}}, "");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The passed count is checked as well as the status, because a skipped test would still end
    // with status 0.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

TEST(QtDesktop, RemovalFromTheTaskListKeepsAShownWindowShown) {
    QtDesktop desktop;
    Form form("frmMain");
    QWidget window;
    window.resize(100, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Removal from the task list works on the window given at attach, so the window must be
    // attached first.
    desktop.attach(form, &window);
    desktop.remove_from_task_list();
    // Qt hides a widget when its window flags change, so the visibility check ensures the shown
    // window was shown again after gaining Qt::Tool.
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window.isVisible());
}

TEST(QtDesktop, MemoryTimeAndDatesComeFromTheSystemAndTheUsersFormats) {
    QtDesktop desktop;
    // Page count times page size, each widened to 64 bits first so the product cannot overflow.
    EXPECT_EQ(desktop.total_physical_memory(),
              std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGESIZE)));
    // Any fixed instant serves: only agreement with the user-format functions is checked.
    SystemTime t(std::chrono::seconds(1700000000));
    EXPECT_EQ(desktop.time_text(t), user_time_text(t));
    EXPECT_EQ(desktop.long_date_text(t), user_long_date_text(t));
    // The width is in twips, 15 per pixel here, so it must be a positive multiple of 15.
    EXPECT_EQ(desktop.screen_size().width_twips % 15, 0);
    EXPECT_GT(desktop.screen_size().width_twips, 0);
}

}  // namespace
}  // namespace vask
