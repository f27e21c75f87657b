#pragma once
// The one process launcher of the tests and benchmarks: servers, the program
// itself, X servers and reference tools all start here. A child runs in a
// process group of its own, dies with the process that started it, and is
// stopped by its process id (the group first), never by name.
//
// No dependency on GoogleTest or Qt: the benchmarks use it too. Failures to
// start are reported by running() turning false and by the child's output.
#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vask::test {

struct ChildOptions {
    // Set in the child's environment on top of this process's; an empty
    // value is set as empty, not removed.
    std::map<std::string, std::string> env;
    std::string cwd;          // "" stays in this process's folder
    std::string output_file;  // stdout and stderr appended there; "" discards them
    bool pipe_stdout = false; // stdout into a pipe this side reads (stdout_fd)
    int fd3 = -1;             // a descriptor the child gets as its number 3
};

class ChildProcess {
public:
    enum class Protocol { tcp, udp };

    // Starts argv[0] (a path, not looked up) with argv.
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~ChildProcess();  // stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The read end of the child's stdout, with pipe_stdout; else -1.
    int stdout_fd() const { return stdout_fd_; }

    // Waits until something listens on address:port (a bound UDP socket for
    // udp), read from /proc/net. False when the child ended first or the
    // limit passed.
    bool wait_for_port(const std::string& address, int port, Protocol protocol = Protocol::tcp,
                       int limit_ms = 10'000);
    // Waits for the child to end by itself. Its exit status, 128 + signal
    // when a signal ended it, or -1 when it still runs at the limit.
    int wait(int limit_ms, rusage* usage = nullptr);
    // Ends the process group: SIGTERM, then SIGKILL after a grace; reaps the child.
    void stop();

private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
};

// Whether a socket listens on (TCP) or is bound to (UDP) address:port now.
bool port_in_use(const std::string& address, int port, ChildProcess::Protocol protocol);
// The same, read from the text of /proc/net/tcp or /proc/net/udp (as read
// inside another network namespace).
bool port_listed(const std::string& proc_net_table, const std::string& address, int port,
                 ChildProcess::Protocol protocol);

struct ChildResult {
    bool exited = false;  // ended by itself (not killed, not a signal)
    int status = -1;      // its exit status when exited
    bool killed_at_limit = false;
    std::string out;
    std::string err;
};

// Runs a program to its end and collects what it printed; a child still
// running after the limit is killed (by its pid) and reported.
ChildResult run_child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const std::string& cwd, int limit_ms = 60000);

}  // namespace vask::test
