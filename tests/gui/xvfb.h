#pragma once
// An X server of our own for one test (Xvfb), stopped by its process id. It
// never resets: a server that resets when its last client leaves (the
// accessibility bus launcher connects and leaves at its start) refuses the
// connections that come meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace vask::test {

class Xvfb {
public:
    // log: where the server's own output goes ("" discards it).
    explicit Xvfb(const std::string& log = "") {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        // -displayfd: the display number is written to descriptor 3 once it listens.
        ChildOptions options;
        options.fd3 = ready[1];
        options.output_file = log;
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp",
                                     "-screen", "0", "1024x768x24"},
            options);
        close(ready[1]);
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        char c;
        // Xvfb prints its number and a line break when it is ready.
        while (poll(&p, 1, 30000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};

}  // namespace vask::test
