// The page check of a large page in the Qt front end (offscreen): the time
// from the click on "Retrieve" to the whole page shown in the source view,
// against nginx on a loopback address of its own, at 1, 2 and 4 MiB. In the
// same run, the reference: a plain POSIX loop (connect, write the same
// request, read to the end) fetching the same page; and beside it, that
// plain fetch followed by showing the whole text at once in a plain
// QPlainTextEdit, the least any display of the page costs.
//
//   page_check_compare [--rounds N] [--sizes 1,2,4]   (as root; run by hand)
//
// The retrieval appends every read of at most 256 bytes to the view as it
// arrives; the figures at 1, 2 and 4 MiB show whether that stays linear.
// "Shown" is taken once the click has returned, pending events have run
// and the view has painted itself.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_controls.h"
#include "bench_figures.h"
#include "fetch_bench_parts.h"
#include "plain_fetch.h"
#include "desktop/form.h"
#include "desktop/qt/form_view.h"
#include "desktop/qt/qt_desktop.h"
#include "desktop/qt/qt_event_loop.h"
#include "pagecheck/page_check.h"
// The server launcher and settings of the tests, built into this program.
#include "support/memory_settings.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using vask::bench::Clock;
using vask::bench::ms_since;
using vask::bench::QuietShell;

// A page of HTML-like lines of 80 bytes (CR LF included), `mib` MiB long.
std::string big_page(int mib) {
    const std::size_t size = std::size_t(mib) << 20;
    std::string page;
    page.reserve(size);
    for (int line = 0; page.size() < size; ++line) {
        char text[96];
        std::snprintf(text, sizeof text, "<P>line %07d of the page that the page check fetches", line);
        std::string row(text);
        row.resize(78, '.');
        page += row + "\r\n";
    }
    page.resize(size);
    return page;
}

std::vector<int> parse_sizes(const char* text) {
    std::vector<int> sizes;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');)
        if (std::atoi(item.c_str()) > 0) sizes.push_back(std::atoi(item.c_str()));
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::vector<int> sizes = {1, 2, 4};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc) sizes = parse_sizes(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--sizes 1,2,4]\n", argv[0]);
            return 2;
        }
    }
    if (!vask::test::NginxServer::available()) {
        std::fprintf(stderr, "needs root and nginx\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);

    std::string pattern = (fs::temp_directory_path() / "vask-page-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path www = pattern;
    for (int mib : sizes)
        std::ofstream(www / (std::to_string(mib) + ".htm"), std::ios::binary) << big_page(mib);
    int status = 0;
    {
        vask::test::NginxServer nginx(www);

        vask::QtEventLoop loop;
        vask::QtDesktop desktop;
        vask::test::MemorySettings settings;
        QuietShell shell;
        vask::Form form("frmMain");
        vask::WindowControls c = vask::declare_window(form, loop);
        vask::PageCheck check({loop, desktop, settings, shell}, c.http, *c.page_settings.httpfraHtmPage);
        vask::FormView view(form, desktop);
        desktop.attach(form, view.window());
        form.show();
        c.shell.SSTab1->set_tab(int(vask::Tab::Http));
        auto* source = qobject_cast<QPlainTextEdit*>(view.widget("httptxtSourceView"));
        if (!source) {
            std::fprintf(stderr, "the source view is no QPlainTextEdit\n");
            return 1;
        }
        QPlainTextEdit reference;  // the plain display, its own window of the same size
        reference.resize(source->size());
        reference.show();
        QApplication::processEvents();

        std::printf("page check in the Qt front end (%s), nginx at %s, %d rounds\n",
                    qPrintable(QApplication::platformName()), nginx.address().c_str(), rounds);
        std::printf("load average before: %s\n", vask::bench::load_average().c_str());
        std::printf("%6s  %-26s  %-26s  %-26s  %-18s  %s\n", "size", "ours shown (ms)", "plain fetch (ms)",
                    "plain, shown at once (ms)", "ratio to fetch", "ratio to shown at once");
        for (int mib : sizes) {
            const std::string path = "/" + std::to_string(mib) + ".htm";
            const std::size_t size = std::size_t(mib) << 20;
            c.http.httptxtHostname->set_text(nginx.url(path));
            std::vector<double> ours, plain, at_once, to_fetch, to_at_once;
            for (int round = 0; round < rounds + 1 && status == 0; ++round) {  // round 0 warms up
                c.http.httptxtSourceView->set_text("");
                QApplication::processEvents();
                auto start = Clock::now();
                c.http.httpcmdRetrieveButton->click();
                QApplication::processEvents();
                source->viewport()->repaint();
                const double ours_ms = ms_since(start);
                const std::size_t shown = c.http.httptxtSourceView->text().size();
                const std::string line = c.http.httplblError->caption();
                if (shown != size || line != "Idle.. ") {
                    std::fprintf(stderr, "retrieval failed: %zu bytes, status \"%s\"\n", shown, line.c_str());
                    status = 1;
                    break;
                }

                start = Clock::now();
                const std::string reply = vask::bench::plain_fetch(nginx.address(), "GET " + path + "\r\n", 65536);
                const double plain_ms = ms_since(start);
                reference.setPlainText(QString::fromLatin1(reply.data(), qsizetype(reply.size())));
                QApplication::processEvents();
                reference.viewport()->repaint();
                const double at_once_ms = ms_since(start);
                if (reply.size() != size) {
                    std::fprintf(stderr, "plain fetch got %zu bytes\n", reply.size());
                    status = 1;
                    break;
                }
                reference.clear();
                if (round == 0) continue;
                ours.push_back(ours_ms);
                plain.push_back(plain_ms);
                at_once.push_back(at_once_ms);
                to_fetch.push_back(ours_ms / plain_ms);
                to_at_once.push_back(ours_ms / at_once_ms);
            }
            if (status) break;
            auto cell = [](const vask::bench::Spread& s, const char* format) {
                char text[64];
                std::snprintf(text, sizeof text, format, s.min, s.median, s.max);
                return std::string(text);
            };
            const char* ms = "%.1f / %.1f / %.1f";
            const char* ratio = "%.1f / %.1f / %.1f";
            std::printf("%3d MiB  %-26s  %-26s  %-26s  %-18s  %s\n", mib,
                        cell(vask::bench::spread(ours), ms).c_str(),
                        cell(vask::bench::spread(plain), ms).c_str(),
                        cell(vask::bench::spread(at_once), ms).c_str(),
                        cell(vask::bench::spread(to_fetch), ratio).c_str(),
                        cell(vask::bench::spread(to_at_once), "%.2f / %.2f / %.2f").c_str());
            std::fflush(stdout);
        }
        std::printf("(each cell: min / median / max over the rounds)\n");
        std::printf("load average after: %s\n", vask::bench::load_average().c_str());
    }
    std::error_code ignored;
    fs::remove_all(www, ignored);
    return status;
}
