/*
 * Starts test programs with fork and execve, each in a process group of its own with a death
 * signal tied to the starting process, and owns the child's pid and, on request, the read end of
 * its stdout pipe. running(), wait() and stop() each reap the child and then set pid_ to -1, so
 * later calls return at once. port_in_use() reads a /proc/net table and port_listed() searches its
 * text for a listening or bound socket. run_child() combines these: stdout and stderr go into two
 * pipes that are polled until both close or the limit passes, and only then is the child reaped.
 */
#include "child_process.h"  // next to this file: the benchmarks build it in too

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace vask::test {

namespace {

using Clock = std::chrono::steady_clock;
// How long stop() waits after SIGTERM before it sends SIGKILL to the group.
constexpr auto kStopGrace = std::chrono::seconds(5);

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const std::vector<char*>& argv, const std::vector<char*>& env,
                             const ChildOptions& options, int output, int pipe_write, pid_t parent) {
    ::setpgid(0, 0);
    // A test program that dies without stopping it takes it along.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would ever come, so the child
    // gives up with 127 instead of running on as an orphan.
    if (::getppid() != parent) ::_exit(127);
    // Stdin becomes /dev/null so a child never reads the test's terminal; if the open fails, the
    // inherited stdin stays.
    int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    ::dup2(pipe_write >= 0 ? pipe_write : output, 1);
    ::dup2(output, 2);
    // Last, as 3 may be where one of the above was.
    if (options.fd3 == 3) ::fcntl(3, F_SETFD, 0);
    else if (options.fd3 >= 0) ::dup2(options.fd3, 3);
    // Exit code 126 tells a failed chdir apart from a failed execve, which exits with 127.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
}

// Builds NAME=VALUE strings sorted by name, with this process's environment as the base and extra
// on top; for example PATH=/bin plus {"PATH", "/x"} gives "PATH=/x". Entries without '=' are
// dropped.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::size_t equals = text.find('=');
        // Splits at the first '=', so values may hold '=': "A=b=c" gives name A and value "b=c".
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : extra) merged[name] = value;
    std::vector<std::string> env;
    for (const auto& [name, value] : merged) env.push_back(name + "=" + value);
    return env;
}

// The pointers point into texts, which must therefore outlive them and must not change; the
// trailing null is the terminator execve needs.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> raw;
    for (std::string& text : texts) raw.push_back(text.data());
    raw.push_back(nullptr);
    return raw;
}

}  // namespace

// All allocation happens before fork because the child may make only async-signal-safe calls; argv
// is copied because execve needs non-const char pointers.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment_with(options.env);
    std::vector<char*> raw_args = pointers(args), raw_env = pointers(env);
    // Opened with O_CLOEXEC: in the child, dup2 gives the copies on 1 and 2 no close-on-exec flag,
    // so only those survive execve.
    int output = options.output_file.empty()
                     ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                     : ::open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int out[2] = {-1, -1};
    // If the pipe cannot be made, stdout falls back to the output file and stdout_fd() stays -1.
    if (options.pipe_stdout && ::pipe2(out, O_CLOEXEC) != 0) out[0] = out[1] = -1;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    // exec_child never returns, so the lines below run only in the parent, or after a failed fork,
    // where pid_ is -1 and running() reports false.
    if (pid_ == 0) exec_child(raw_args, raw_env, options, output, out[1], parent);
    if (pid_ > 0) ::setpgid(pid_, pid_);  // also here, so that stop() never finds it unset
    // The parent drops its write ends so that reading stdout_fd sees end of file once the child
    // and its descendants have closed theirs.
    if (output >= 0) ::close(output);
    if (out[1] >= 0) ::close(out[1]);
    stdout_fd_ = out[0];
}

ChildProcess::~ChildProcess() {
    stop();
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

// Reaps without blocking and discards the status, so after running() has seen the end, wait()
// returns -1 and the exit code is lost. ECHILD means the child was already reaped.
bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    pid_t result = ::waitpid(pid_, nullptr, WNOHANG);
    if (result == 0) return true;
    if (result == pid_ || (result < 0 && errno == ECHILD)) pid_ = -1;
    return false;
}

// Checks running() before each look so that a server that crashed fails at once instead of after
// the limit; polls every 10 ms, and a limit of 0 returns false without a look.
bool ChildProcess::wait_for_port(const std::string& address, int port, Protocol protocol, int limit_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < deadline) {
        if (!running()) return false;
        if (port_in_use(address, port, protocol)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Polls wait4 every 2 ms. The deadline is checked after the first try, so even with a limit of 0
// an ended child is reaped. Exit 3 gives 3; SIGKILL (9) gives 137.
int ChildProcess::wait(int limit_ms, rusage* usage) {
    if (pid_ <= 0) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        int status = 0;
        pid_t result = ::wait4(pid_, &status, WNOHANG, usage);
        if (result == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (result < 0) return -1;
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Signals the group and then the pid itself, so the child still gets SIGTERM if its group id was
// never set.
void ChildProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kStopGrace;
    while (Clock::now() < deadline) {
        pid_t result = ::waitpid(pid_, nullptr, WNOHANG);
        // The group may still hold descendants after the child ends, hence the SIGKILL before pid_
        // is cleared.
        if (result == pid_ || (result < 0 && errno == ECHILD)) {
            ::kill(-pid_, SIGKILL);  // processes the child forked, if any are left
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Reads the whole table at once; a file that cannot be opened gives empty text and so false.
bool port_in_use(const std::string& address, int port, ChildProcess::Protocol protocol) {
    std::ifstream in(protocol == ChildProcess::Protocol::tcp ? "/proc/net/tcp" : "/proc/net/udp");
    std::ostringstream table;
    table << in.rdbuf();
    return port_listed(table.str(), address, port, protocol);
}

bool port_listed(const std::string& proc_net_table, const std::string& address, int port,
                 ChildProcess::Protocol protocol) {
    in_addr parsed{};
    // Only IPv4 dotted text matches; anything else is never listed.
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
    char wanted[32];
    // The kernel prints the address as the 32-bit value in host byte order.
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", parsed.s_addr, unsigned(port));
    const bool tcp = protocol == ChildProcess::Protocol::tcp;
    std::istringstream table(proc_net_table);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        // The first four columns are the slot number, the local address, the remote address and
        // the state.
        fields >> slot >> local >> remote >> state;
        // TCP: 0A is LISTEN; UDP: 07 is a bound socket.
        if (local == wanted && state == (tcp ? "0A" : "07")) return true;
    }
    return false;
}

// Stdout comes through the pipe_stdout pipe. Stderr goes through a second pipe: its write end,
// reached through its /dev/fd path, is opened as the output file before fork.
ChildResult run_child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const std::string& cwd, int limit_ms) {
    ChildResult result;
    int err[2];
    // If the pipe fails, a default result comes back: not exited, status -1, not killed, no
    // output.
    if (::pipe2(err, O_CLOEXEC) != 0) return result;
    ChildOptions options;
    options.env = env;
    options.cwd = cwd;
    options.pipe_stdout = true;
    // stderr goes into its own pipe: the child's descriptor 2 is the output
    // file, here the pipe's write end.
    options.output_file = "/dev/fd/" + std::to_string(err[1]);
    ChildProcess child(argv, options);
    ::close(err[1]);

    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    pollfd fds[2] = {{child.stdout_fd(), POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        // The time left is recomputed on each pass; poll returning 0 (timeout) or -1 (for example
        // EINTR) loops back to this check.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.killed_at_limit = true;
            break;
        }
        if (::poll(fds, 2, int(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, so a closed pipe is read once; the read returns 0 and retires
            // the slot. A read error also retires it.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                // A negative descriptor makes poll skip this entry from now on.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    ::close(err[0]);
    // The pipes were still open at the limit; stop() ends the whole group and reaps the child, and
    // status stays -1.
    if (result.killed_at_limit) {
        child.stop();
        return result;
    }
    // Both pipes closed does not mean the child has ended, so it still gets up to a full limit of
    // its own to exit.
    int status = child.wait(limit_ms);
    // Exit 3 gives exited and status 3; SIGSEGV gives 139, so not exited and status -1.
    result.exited = status >= 0 && status < 128;
    result.status = result.exited ? status : -1;
    return result;
}

}  // namespace vask::test
