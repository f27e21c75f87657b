/*
 * Gives GUI tests a desktop of their own. The constructor checks that the tools are installed,
 * then starts Xvfb, then a session dbus-daemon whose address it reads from descriptor 3, and
 * finally fills env_, which start_program and atspi both hand to their children. When a step
 * fails, the reason goes into unavailable_ and the constructor returns at once with env_ still
 * empty, so callers must check unavailable() before anything else. atspi runs the Python driver
 * and turns its "ok"/"error" lines into an Atspi, whose text and list undo the driver's escapes.
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sstream>

namespace vask::test {

namespace fs = std::filesystem;

namespace {

const char kXvfb[] = "/usr/bin/Xvfb";
const char kDbusDaemon[] = "/usr/bin/dbus-daemon";
const char kPython[] = "/usr/bin/python3";
const char kSetpriv[] = "/usr/bin/setpriv";

// A line the child writes on descriptor 3 once it is ready ("" when it did not).
std::string read_ready_line(const std::vector<std::string>& argv, std::unique_ptr<ChildProcess>& child,
                            ChildOptions options = {}) {
    int ready[2];
    // O_CLOEXEC keeps both ends of the pipe out of other children; options.fd3 is what carries the
    // write end into this one child as its descriptor 3.
    if (pipe2(ready, O_CLOEXEC) != 0) return "";
    options.fd3 = ready[1];
    child = std::make_unique<ChildProcess>(argv, options);
    // The parent drops its own write end here. If the child exits or closes descriptor 3 without
    // writing, read then sees end-of-file and the loop ends, instead of waiting out the 30 s
    // limit.
    close(ready[1]);
    std::string line;
    // Reading stops at the newline, at end-of-file, or after 30 s with no byte. A partial line
    // comes back as it stands, and nothing read gives "".
    pollfd p{ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 30000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') line += c;
    close(ready[0]);
    return line;
}

// The driver's escapes \\ \t \r \n undone.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that is the last character is kept as it is. For example, "x\" gives "x\".
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        // Escapes that are not n, r or t give the character itself, so "\\" gives one backslash
        // and "\q" gives "q". For example, "a\tb" gives a, a tab, then b.
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    }
    return out;
}

}  // namespace

DesktopSession::DesktopSession() {
    // Each missing tool is added after a comma, so two missing tools read "/usr/bin/Xvfb,
    // /usr/bin/python3".
    for (const char* tool : {kXvfb, kDbusDaemon, kPython, kSetpriv, "/usr/libexec/at-spi-bus-launcher"})
        if (!fs::exists(tool)) unavailable_ += std::string(unavailable_.empty() ? "" : ", ") + tool;
    if (!fs::exists("/usr/lib/python3/dist-packages/pyatspi"))
        unavailable_ += std::string(unavailable_.empty() ? "" : ", ") + "python3-pyatspi";
    if (!unavailable_.empty()) {
        unavailable_ = "not installed: " + unavailable_ + " (scripts/install-test-tools)";
        return;
    }
    // Xvfb comes first because the bus's environment needs its DISPLAY.
    x_ = std::make_unique<Xvfb>();
    if (x_->display().empty()) {
        unavailable_ = "Xvfb did not start";
        return;
    }
    // A session bus of our own; the accessibility bus is started from it on
    // demand, with its socket in a runtime folder of this session's own (by
    // default it would be shared by every session of this user).
    fs::permissions(runtime_.path(), fs::perms::owner_all, fs::perm_options::replace);
    ChildOptions bus_options;
    bus_options.env = {{"DISPLAY", x_->display()}, {"XDG_RUNTIME_DIR", runtime_.path().string()}};
    // "--print-address=3" makes the daemon write its address on descriptor 3, which
    // read_ready_line has joined to its pipe. An empty answer means the daemon never got that far.
    std::string address =
        read_ready_line({kDbusDaemon, "--session", "--nofork", "--print-address=3"}, bus_, bus_options);
    if (address.empty()) {
        unavailable_ = "dbus-daemon did not start";
        return;
    }
    // QT_QPA_PLATFORM=xcb puts Qt on the X server started above. QT_LINUX_ACCESSIBILITY_ALWAYS_ON
    // makes Qt join the accessibility bus even though no assistive technology is running.
    env_ = {{"DISPLAY", x_->display()},
            {"WAYLAND_DISPLAY", ""},
            {"DBUS_SESSION_BUS_ADDRESS", address},
            {"QT_QPA_PLATFORM", "xcb"},
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
            {"XDG_RUNTIME_DIR", runtime_.path().string()}};
}

// Members are destroyed in reverse declaration order: env_, then the X server, then the bus, and
// the runtime folder last.
DesktopSession::~DesktopSession() = default;

std::unique_ptr<ChildProcess> DesktopSession::start_program(const fs::path& folder,
                                                            const std::vector<std::string>& args,
                                                            const std::string& program,
                                                            const std::map<std::string, std::string>& env) {
    // setpriv removes sys_time from the bounding set and clears the inheritable capabilities
    // before running the program. An empty program name means the built binary.
    std::vector<std::string> argv{kSetpriv, "--bounding-set", "-sys_time", "--inh-caps", "-all",
                                  program.empty() ? std::string(VASK_BINARY) : program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildOptions options;
    options.env = env_;
    options.env["HOME"] = folder.string();
    options.env["XDG_CONFIG_HOME"] = folder.string();
    options.cwd = folder.string();
    options.output_file = (folder / "program.log").string();
    // The caller's entries are applied last, so they override the session's entries and also HOME
    // and XDG_CONFIG_HOME.
    for (const auto& [name, value] : env) options.env[name] = value;
    return std::make_unique<ChildProcess>(argv, options);
}

Atspi DesktopSession::atspi(int pid, const std::vector<std::string>& commands) const {
    std::vector<std::string> argv{kPython, std::string(VASK_GUI_SOURCE_DIR) + "/atspi_driver.py", "--pid",
                                  std::to_string(pid)};
    argv.insert(argv.end(), commands.begin(), commands.end());
    // The driver gets the session's environment, no working folder, and 120 s for all of its
    // commands together.
    ChildResult run = run_child(argv, env_, "", 120000);
    Atspi answer;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        // "ok<TAB>result" adds a result and a bare "ok" adds an empty one. Each "error<TAB>..."
        // line sets error, unescaped. Any other line is ignored.
        if (line.rfind("ok\t", 0) == 0) answer.raw.push_back(line.substr(3));
        else if (line == "ok") answer.raw.push_back("");
        else if (line.rfind("error\t", 0) == 0) answer.error = unescape(line.substr(6));
    }
    // Success needs a normal exit with status 0 and exactly one result per command. With 4
    // commands and only 3 "ok" lines, ok is false.
    answer.ok = run.exited && run.status == 0 && answer.raw.size() == commands.size();
    // When the driver wrote no error line, its stderr becomes the message.
    if (!answer.ok && answer.error.empty()) answer.error = "the driver failed: " + run.err;
    return answer;
}

// An index past the results gives "" rather than failing.
std::string Atspi::text(size_t i) const { return i < raw.size() ? unescape(raw[i]) : std::string(); }

std::vector<std::string> Atspi::list(size_t i) const {
    std::vector<std::string> items;
    // An empty result gives an empty list, not a list holding one empty item.
    if (i >= raw.size() || raw[i].empty()) return items;
    const std::string& result = raw[i];
    size_t start = 0;
    while (true) {
        // The result is split at every tab, and each piece is then unescaped. "a<TAB>b\tc" gives
        // {"a", "b<TAB>c"}, and a trailing tab gives a last item of "".
        size_t tab = result.find('\t', start);
        size_t length = tab == std::string::npos ? std::string::npos : tab - start;
        items.push_back(unescape(result.substr(start, length)));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return items;
}

}  // namespace vask::test
