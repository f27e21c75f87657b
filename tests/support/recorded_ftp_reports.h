#pragma once
// The FTP client's two outputs as the window would show them: the log line,
// and the title an error report leaves.
#include <string>
#include <vector>

#include "publish/ftp_client.h"

namespace vask::test {

class RecordedFtpReports : public FtpReports {
public:
    void ftp_log(const std::string& line) override {
        log = line;
        logged.push_back(line);
    }
    void ftp_error(const std::string& message) override { title = "Error " + message; }
    std::string log;                  // the log line as it stands
    std::vector<std::string> logged;  // every line it showed, in order
    std::string title = "(no report)";  // a title no report of the client would set
};

}  // namespace vask::test
