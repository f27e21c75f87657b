// vask: the desktop program. The window and everything it does come from the
// core (MainWindow); this file puts it on Qt and runs it.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/settings_store.h"
#include "desktop/data_files.h"
#include "desktop/qt/form_view.h"
#include "desktop/qt/qt_desktop.h"
#include "desktop/qt/qt_event_loop.h"
#include "desktop/qt/resources.h"

namespace {

const char kUsage[] =
    "Usage: vask [--help] [--version] [--data-file NAME]\n"
    "\n"
    "Publishes this computer's address on a web page by FTP, finds friends by\n"
    "theirs, chats with them, keeps the line alive and sets the clock from a\n"
    "time server.\n"
    "\n"
    "Settings are kept in ${XDG_CONFIG_HOME:-$HOME/.config}/VASK/VASK.ini.\n"
    "\n"
    "The files it reads by name (readme.txt, TimeServer.txt, HOSTS.SAM,\n"
    "vask.wav) are taken from the current folder, else from the installed\n"
    "share/vask.\n"
    "\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "  --data-file NAME   show which file vask reads for NAME and exit\n";

// Leaves at once, as the program's own end does: nothing else runs.
[[noreturn]] void leave(int status) {
    std::fflush(nullptr);
    _exit(status);
}

bool is_set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// The window system Qt will use: "-platform NAME" among the arguments, else
// QT_QPA_PLATFORM, else its default ("" here).
std::string platform_name(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];  // -x or --x
        if (!std::strcmp(arg, "-platform") && i + 1 < argc) return argv[i + 1];
        if (!std::strncmp(arg, "-platform=", 10)) return arg + 10;
    }
    const char* value = std::getenv("QT_QPA_PLATFORM");
    return value ? value : "";
}

// What is missing for the window, or "" when Qt may try: a desktop platform
// (the default, xcb or wayland, possibly a list "wayland;xcb") needs DISPLAY
// or WAYLAND_DISPLAY. Other platforms (offscreen, vnc, ...) need neither.
std::string missing_display(const std::string& platform) {
    bool x11 = platform.empty(), wayland = platform.empty();
    size_t start = 0;
    while (start <= platform.size()) {
        size_t end = platform.find(';', start);
        std::string name = platform.substr(start, end == std::string::npos ? std::string::npos : end - start);
        name = name.substr(0, name.find(':'));  // "xcb:option"
        if (name == "xcb") x11 = true;
        else if (name.rfind("wayland", 0) == 0) wayland = true;
        else if (!name.empty()) return "";  // a platform that needs no display
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if ((x11 && is_set("DISPLAY")) || (wayland && is_set("WAYLAND_DISPLAY"))) return "";
    if (x11 && wayland) return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return x11 ? "no display: DISPLAY is not set" : "no display: WAYLAND_DISPLAY is not set";
}

// While Qt opens the window system, its messages are held back: a fatal one
// (a display that cannot be reached) ends the program with one line and
// status 1 instead of an abort; otherwise they are shown once it is open.
// (Qt's own threads may log meanwhile: the list is guarded.)
std::mutex held_lock;
std::vector<std::string> held_messages;

void hold_startup_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::string text = message.toStdString();
    std::lock_guard<std::mutex> hold(held_lock);
    if (type == QtFatalMsg) {
        // The first message said what went wrong; the fatal one is Qt's advice.
        std::string reason = held_messages.empty() ? text : held_messages.front();
        reason = reason.substr(0, reason.find('\n'));
        std::fprintf(stderr, "vask: cannot open the window: %s\n", reason.c_str());
        leave(1);
    }
    held_messages.push_back(text);
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    // Options of our own; Qt's (-platform, -display, ...) are left to Qt.
    // Two are for tests and benchmarks: --screenshot FILE saves the window as
    // it is first drawn and exits; --exit-when-shown prints the time from the
    // start to the first drawing and exits.
    std::string screenshot;
    bool exit_when_shown = false;
    std::vector<char*> qt_args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("vask %s\n", VASK_VERSION);
            return 0;
        }
        if (!std::strcmp(argv[i], "--data-file") && i + 1 < argc) {
            std::printf("%s\n", vask::find_data_file(argv[i + 1]).c_str());
            return 0;
        }
        if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (!std::strcmp(argv[i], "--exit-when-shown")) {
            exit_when_shown = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-' && std::strncmp(argv[i], "--platform", 10) != 0) {
            std::fprintf(stderr, "vask: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        } else {
            qt_args.push_back(argv[i]);
        }
    }
    qt_args.push_back(nullptr);
    int qt_argc = int(qt_args.size()) - 1;

    // A peer that goes away mid-write is an error the sockets report, not a signal.
    std::signal(SIGPIPE, SIG_IGN);

    std::string missing = missing_display(platform_name(argc, argv));
    if (!missing.empty()) {
        std::fprintf(stderr, "vask: %s (QT_QPA_PLATFORM=offscreen runs without one)\n", missing.c_str());
        return 1;
    }
    QtMessageHandler previous_handler = qInstallMessageHandler(hold_startup_message);
    QApplication app(qt_argc, qt_args.data());
    qInstallMessageHandler(previous_handler);
    {
        std::lock_guard<std::mutex> hold(held_lock);
        for (const std::string& message : held_messages) std::fprintf(stderr, "%s\n", message.c_str());
        held_messages.clear();
    }
    // Qt takes the whole locale from the environment; numbers in files and on
    // the wire are read and written the C way whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("vask");
    QApplication::setApplicationVersion(VASK_VERSION);
    QApplication::setDesktopFileName("vask");
    QApplication::setWindowIcon(vask::program_icon());
    // The window hides in the tray and dialogs close over it: only the form
    // decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);

    vask::QtEventLoop loop;
    vask::QtDesktop desktop;
    vask::IniSettingsStore settings(vask::IniSettingsStore::default_path());
    vask::MainWindow window(loop, desktop, settings);
    vask::FormView view(window.form, desktop);
    desktop.attach(window.form, view.window());
    view.on_unloaded = [] { QCoreApplication::quit(); };

    if (!screenshot.empty() || exit_when_shown) {
        view.on_first_shown = [&] {
            if (!screenshot.empty() && !view.window()->grab().save(QString::fromStdString(screenshot))) {
                std::fprintf(stderr, "vask: cannot write %s\n", screenshot.c_str());
                leave(1);
            }
            if (exit_when_shown) {
                auto elapsed = std::chrono::steady_clock::now() - started;
                std::printf("shown %.3f ms\n", std::chrono::duration<double, std::milli>(elapsed).count());
            }
            leave(0);
        };
    }

    window.load();
    if (window.ended()) return 0;
    // Gone to the tray at start-up: the window is not drawn, so it is taken as it is.
    if (view.on_first_shown && !view.window()->isVisible()) QTimer::singleShot(0, view.on_first_shown);
    return app.exec();
}
