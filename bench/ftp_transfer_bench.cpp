// FTP transfers on loopback: this program's FTP client against curl in active
// mode (curl --disable-eprt -P 127.0.0.1), in the same run and against the
// same server (vsftpd; --pyftpdlib for pyftpdlib). With --passive both use
// passive mode: our client's "Passive Mode" against curl's default (EPSV),
// and vsftpd refuses PORT. Run by hand, as root:
//
//   ftp_transfer_bench    [--rounds N] [--sizes 1,16,64,256] [--pyftpdlib] [--passive]
//   ftp_transfer_bench_qt [...]   also runs our client on the desktop program's
//                                 Qt event loop (offscreen unless QT_QPA_PLATFORM says otherwise)
//
// For each size, each round runs one after the other: our upload (on each
// loop), curl's upload, then the downloads the same way into files that do not
// exist yet; at the largest size also a download over the file the fresh
// download left there. Each is a whole session: connect, log in, PWD (as the
// publish workflow does), transfer; curl's includes its process start. Our
// client runs as in the program, pending events run after every chunk; a 10 ms
// timer on the same loop ticks meanwhile, and the largest gap between two ticks
// is the window's worst stall. Printed per size and direction: min, median and
// max wall time of each, the ratio of the medians ours over curl's with the
// range of the rounds' own ratios, the largest tick gap, and the load average
// before and after; at the end the process's resident memory.
//
// System calls of one transfer (strace -c -f), with the server started apart
// so that its calls are not counted (bench/ftp_syscalls.sh does all of it):
//
//   ftp_transfer_bench --serve --sizes 64 [--passive]   prints "ADDRESS WORK_DIR", serves until stdin closes
//   ftp_transfer_bench[_qt] --once up|down --server ADDRESS --work WORK_DIR --mib 64 [--qt] [--passive]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/poll_loop.h"
#include "net/socket.h"
#include "publish/ftp_client.h"
// The server launcher of the tests, built into this program.
#include "support/child_process.h"
#include "support/ftp_server.h"

#ifdef VASK_BENCH_QT
#include <QApplication>
#include <QLabel>

#include "desktop/qt/qt_event_loop.h"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vask::test::FtpServer;

// The client's log lines are dropped; its last error is kept for the report.
class LastError : public vask::FtpReports {
public:
    void ftp_log(const std::string&) override {}
    void ftp_error(const std::string& message) override { text = message; }
    std::string text;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return {};
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.back()};
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
double status_mb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    return 0;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> bx(1 << 20), by(1 << 20);
    for (;;) {
        x.read(bx.data(), std::streamsize(bx.size()));
        y.read(by.data(), std::streamsize(by.size()));
        if (x.gcount() != y.gcount()) return false;
        if (std::memcmp(bx.data(), by.data(), std::size_t(x.gcount())) != 0) return false;
        if (x.gcount() == 0) return true;
    }
}

void make_file(const fs::path& path, std::size_t mib) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    unsigned state = unsigned(mib) * 7919u + 1;
    for (std::size_t m = 0; m < mib; ++m) {
        for (char& byte : block) byte = char((state = state * 1103515245u + 12345u) >> 16);
        out.write(block.data(), std::streamsize(block.size()));
    }
}

void remove_file(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Our client on one event loop: the program's two sockets and its FTP client.
struct OurClient {
    OurClient(const char* name, vask::EventLoop& loop) : name(name), loop(loop) {}

    const char* name;
    vask::EventLoop& loop;
    vask::Socket control{loop};
    vask::Socket data{loop};
    LastError reports;
    vask::FtpClient ftp{loop, control, data, reports};
    std::function<void()> on_tick;  // besides measuring: what the window does each tick
};

struct Outcome {
    double seconds = -1;  // -1: failed
    double worst_gap_ms = 0;
};

// One session: connect, log in, PWD, the transfer, disconnect; a 10 ms
// timer on the client's loop measures the largest gap between ticks.
Outcome our_session(OurClient& client, const std::string& address, const std::string& user,
                    const std::string& password, const std::function<bool(vask::FtpClient&)>& transfer) {
    Outcome outcome;
    Clock::time_point last_tick = Clock::now();
    const vask::EventLoop::Id timer = client.loop.start_timer(10, [&] {
        const auto now = Clock::now();
        outcome.worst_gap_ms =
            std::max(outcome.worst_gap_ms, std::chrono::duration<double, std::milli>(now - last_tick).count());
        last_tick = now;
        if (client.on_tick) client.on_tick();
    });
    const auto start = Clock::now();
    last_tick = start;
    bool ok = client.ftp.FtpConnect(address) && client.ftp.FtpLogin(user, password);
    if (ok) client.ftp.FtpPrintWorkingDirectory();
    ok = ok && transfer(client.ftp);
    client.control.disconnect();
    const auto end = Clock::now();
    outcome.worst_gap_ms =
        std::max(outcome.worst_gap_ms, std::chrono::duration<double, std::milli>(end - last_tick).count());
    client.loop.stop_timer(timer);
    if (!ok) {
        std::fprintf(stderr, "our transfer (%s loop) failed: %s\n", client.name, client.reports.text.c_str());
        return outcome;
    }
    outcome.seconds = std::chrono::duration<double>(end - start).count();
    return outcome;
}

double curl_session(const std::vector<std::string>& argv) {
    const auto start = Clock::now();
    vask::test::ChildProcess child(argv);
    const bool ok = child.wait(600'000) == 0;
    const double took = seconds_since(start);
    if (!ok) std::fprintf(stderr, "curl failed\n");
    return ok ? took : -1.0;
}

struct Options {
    int rounds = 5;
    std::vector<std::size_t> sizes = {1, 16, 64, 256};
    bool pyftpdlib = false;
    bool passive = false;  // both clients in passive mode; vsftpd without PORT
    std::string once;  // "up" or "down"
    bool serve = false;
    bool qt = false;  // --once on the Qt loop
    std::string server;
    std::string work;
    std::size_t mib = 64;
};

std::vector<std::size_t> parse_sizes(const char* text) {
    std::vector<std::size_t> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (std::atoi(item.c_str()) > 0) sizes.push_back(std::size_t(std::atoi(item.c_str())));
    return sizes;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--rounds" && has_value) o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--sizes" && has_value) o.sizes = parse_sizes(argv[++i]);
        else if (arg == "--pyftpdlib") o.pyftpdlib = true;
        else if (arg == "--passive") o.passive = true;
        else if (arg == "--serve") o.serve = true;
        else if (arg == "--once" && has_value) o.once = argv[++i];
        else if (arg == "--qt") o.qt = true;
        else if (arg == "--server" && has_value) o.server = argv[++i];
        else if (arg == "--work" && has_value) o.work = argv[++i];
        else if (arg == "--mib" && has_value) o.mib = std::size_t(std::max(1, std::atoi(argv[++i])));
        else return false;
    }
    if (!o.once.empty() && o.once != "up" && o.once != "down") return false;
    if (!o.once.empty() && (o.server.empty() || o.work.empty())) return false;
    return !o.sizes.empty();
}

std::string data_name(std::size_t mib) { return "data-" + std::to_string(mib) + ".bin"; }

vask::FtpMode our_mode(const Options& o) {
    return o.passive ? vask::FtpMode::passive : vask::FtpMode::active;
}

std::unique_ptr<FtpServer> start_vsftpd(const Options& o, const fs::path& root) {
    return FtpServer::vsftpd(root, o.passive ? FtpServer::DataMode::passive : FtpServer::DataMode::active);
}

// --serve: vsftpd with a file of each size in its root and beside it, until stdin closes.
int serve(const Options& o) {
    std::string pattern = (fs::temp_directory_path() / "vask-ftp-serve-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path work = pattern;
    fs::create_directory(work / "root");
    fs::create_directory(work / "local");
    for (std::size_t mib : o.sizes) {
        make_file(work / "local" / data_name(mib), mib);
        fs::copy_file(work / "local" / data_name(mib), work / "root" / data_name(mib));
    }
    int status = 0;
    {
        auto server = start_vsftpd(o, work / "root");
        std::printf("%s %s\n", server->address().c_str(), work.c_str());
        std::fflush(stdout);
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
}

// --once: one session, as the program runs it, for strace.
int once(const Options& o, vask::EventLoop& loop, const char* loop_name) {
    OurClient client(loop_name, loop);
    const fs::path work = o.work;
    const Outcome outcome = our_session(
        client, o.server, FtpServer::kVsftpdUser, "guest@example.com", [&](vask::FtpClient& ftp) {
            if (o.once == "up")
                return ftp.FtpStoreFile((work / "local" / data_name(o.mib)).string(), "once.bin",
                                        vask::FtpType::binary, our_mode(o));
            return ftp.FtpRetrieveFile(data_name(o.mib), (work / "local" / "once-down.bin").string(),
                                       vask::FtpType::binary, our_mode(o));
        });
    if (outcome.seconds < 0) return 1;
    std::printf("%s %zu MiB on the %s loop, %s mode: %.3f s, largest tick gap %.1f ms\n", o.once.c_str(),
                o.mib, loop_name, o.passive ? "passive" : "active", outcome.seconds, outcome.worst_gap_ms);
    return 0;
}

// Figures of one client in one row of the table.
struct Series {
    std::vector<double> seconds;
    double worst_gap_ms = 0;
};

void print_row(const char* what, std::size_t mib, const char* who, const Series& s, const Series* curl) {
    const Spread t = spread(s.seconds);
    const double mb = double(mib) * 1024 * 1024 / 1e6;
    std::printf("  %-15s %-5s %7.3f %7.3f %7.3f s %7.0f MB/s", what, who, t.min, t.median, t.max, mb / t.median);
    if (curl) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < s.seconds.size() && i < curl->seconds.size(); ++i)
            ratios.push_back(s.seconds[i] / curl->seconds[i]);
        const Spread r = spread(ratios);
        std::printf("   ratio %.2f (rounds %.2f..%.2f)   tick gap %5.1f ms",
                    t.median / spread(curl->seconds).median, r.min, r.max, s.worst_gap_ms);
    }
    std::printf("\n");
}

int compare(const Options& o, std::vector<OurClient*> clients) {
    if (!FtpServer::available(o.pyftpdlib ? FtpServer::Kind::pyftpdlib : FtpServer::Kind::vsftpd) ||
        ::access("/usr/bin/curl", X_OK) != 0) {
        std::fprintf(stderr, "needs root, the server and /usr/bin/curl\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "vask-ftp-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path work = pattern, root = work / "root", local = work / "local";
    fs::create_directory(root);
    fs::create_directory(local);
    const std::string user = o.pyftpdlib ? "bob" : FtpServer::kVsftpdUser;
    const std::string password = o.pyftpdlib ? "secret" : "guest@example.com";
    auto server = o.pyftpdlib ? FtpServer::pyftpdlib(root, user, password) : start_vsftpd(o, root);
    const std::string url = "ftp://" + server->address() + "/";
    // curl's default is passive mode (EPSV, then PASV); -P makes it active.
    std::vector<std::string> curl = {"/usr/bin/curl", "-s", "--user", user + ":" + password};
    if (!o.passive) curl.insert(curl.end(), {"--disable-eprt", "-P", "127.0.0.1"});
    const vask::FtpMode mode = our_mode(o);
    const vask::FtpType binary = vask::FtpType::binary;
    auto curl_with = [&](std::vector<std::string> extra) {
        std::vector<std::string> argv = curl;
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    };
    const std::size_t largest = *std::max_element(o.sizes.begin(), o.sizes.end());
    std::printf("against %s at %s, %s mode, %d rounds; our client on the loops:",
                o.pyftpdlib ? "pyftpdlib" : "vsftpd", server->address().c_str(), o.passive ? "passive" : "active",
                o.rounds);
    for (OurClient* client : clients) std::printf(" %s", client->name);
    std::printf("\nresident memory before: %.1f MB\n", status_mb("VmRSS"));
    std::printf("columns: min median max wall time of a whole session; ratio of medians ours / curl\n");

    bool all_ok = true;
    for (std::size_t mib : o.sizes) {
        const fs::path source = local / data_name(mib);
        make_file(source, mib);
        const std::string load_before = load_average();
        // Per client (ours..., then curl): upload, fresh download, download over the file.
        const std::size_t n = clients.size() + 1;
        std::vector<Series> up(n), down(n), over(n);
        auto our_name = [&](std::size_t c, const char* what) {
            return std::string(clients[c]->name) + "-" + what + "-" + std::to_string(mib) + ".bin";
        };
        auto record = [&](Series& s, const Outcome& outcome) {
            if (outcome.seconds < 0) all_ok = false;
            s.seconds.push_back(outcome.seconds);
            s.worst_gap_ms = std::max(s.worst_gap_ms, outcome.worst_gap_ms);
        };
        for (int round = 0; round < o.rounds && all_ok; ++round) {
            for (std::size_t c = 0; c < clients.size(); ++c)
                record(up[c], our_session(*clients[c], server->address(), user, password, [&](vask::FtpClient& ftp) {
                           return ftp.FtpStoreFile(source.string(), our_name(c, "up"), binary, mode);
                       }));
            record(up.back(), {curl_session(curl_with({"-T", source.string(), url + "curl-up.bin"}))});

            const std::string curl_down = (local / "curl-down.bin").string();
            for (int pass = 0; pass < (mib == largest ? 2 : 1); ++pass) {
                std::vector<Series>& row = pass == 0 ? down : over;
                for (std::size_t c = 0; c < clients.size(); ++c) {
                    const fs::path target = local / our_name(c, "down");
                    if (pass == 0) remove_file(target);
                    record(row[c],
                           our_session(*clients[c], server->address(), user, password, [&](vask::FtpClient& ftp) {
                               return ftp.FtpRetrieveFile(our_name(c, "up"), target.string(), binary, mode);
                           }));
                }
                if (pass == 0) remove_file(curl_down);
                record(row.back(), {curl_session(curl_with({url + "curl-up.bin", "-o", curl_down}))});
            }
        }
        for (std::size_t c = 0; all_ok && c < clients.size(); ++c) {
            all_ok = same_file(source, root / our_name(c, "up")) && same_file(source, local / our_name(c, "down"));
            if (!all_ok) std::fprintf(stderr, "the files of the %s loop differ\n", clients[c]->name);
        }
        if (!all_ok) break;
        std::printf("\n%zu MiB, load average before %s, after %s\n", mib, load_before.c_str(),
                    load_average().c_str());
        for (auto [what, row] : {std::pair{"upload", &up}, std::pair{"download", &down},
                                 std::pair{"down over file", &over}}) {
            if (row->back().seconds.empty()) continue;
            for (std::size_t c = 0; c < clients.size(); ++c) print_row(what, mib, clients[c]->name, (*row)[c], &row->back());
            print_row(what, mib, "curl", row->back(), nullptr);
        }
        std::fflush(stdout);
        for (const auto& entry : fs::directory_iterator(local)) remove_file(entry.path());
        for (const auto& entry : fs::directory_iterator(root)) remove_file(entry.path());
    }
    std::printf("\nresident memory after: %.1f MB, peak %.1f MB\n", status_mb("VmRSS"), status_mb("VmHWM"));
    server.reset();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return all_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--rounds N] [--sizes 1,16,64,256] [--pyftpdlib] [--passive]\n"
                     "       %s --serve [--sizes M,...] [--passive]\n"
                     "       %s --once up|down --server ADDRESS --work DIR [--mib M] [--qt] [--passive]\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    if (o.serve) return serve(o);

    vask::PollLoop poll_loop;
    OurClient headless("poll", poll_loop);
#ifdef VASK_BENCH_QT
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    vask::QtEventLoop qt_loop;
    OurClient desktop("qt", qt_loop);
    // A visible window that repaints on every tick, as the program's window would.
    QLabel label("0");
    label.resize(200, 40);
    label.show();
    int ticks = 0;
    desktop.on_tick = [&] { label.setText(QString::number(++ticks)); };
    if (!o.once.empty()) return o.qt ? once(o, qt_loop, "qt") : once(o, poll_loop, "poll");
    return compare(o, {&headless, &desktop});
#else
    if (o.qt) {
        std::fprintf(stderr, "--qt: use ftp_transfer_bench_qt\n");
        return 2;
    }
    if (!o.once.empty()) return once(o, poll_loop, "poll");
    return compare(o, {&headless});
#endif
}
