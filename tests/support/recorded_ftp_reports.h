#pragma once
// The FTP client's two outputs as the window would show them: the log line,
// and the title an error report leaves.
#include <string>

#include "publish/ftp_client.h"

namespace vask::test {

class RecordedFtpReports : public FtpReports {
public:
    void ftp_log(const std::string& line) override { log = line; }
    void ftp_error(const std::string& message) override { title = "Error " + message; }
    std::string log;
    std::string title = "(no report)";  // a title no report of the client would set
};

}  // namespace vask::test
