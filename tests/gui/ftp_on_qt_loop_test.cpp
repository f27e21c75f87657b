// The FTP client on the desktop program's Qt event loop against vsftpd, in
// active and in passive mode: the transfer loops run Qt's events between
// chunks, the socket gathers writes and serves reads from its buffer, and
// every byte still arrives.
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/qt/qt_event_loop.h"
#include "net/socket.h"
#include "publish/ftp_client.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/recorded_ftp_reports.h"
#include "support/socket_loop_contract.h"
#include "support/temp_dir.h"

namespace vask::test {
namespace {

namespace fs = std::filesystem;

class FtpOnQtLoop : public ::testing::TestWithParam<FtpMode> {};

TEST_P(FtpOnQtLoop, UploadAndDownloadAreByteForByte) {
    if (!FtpServer::available(FtpServer::Kind::vsftpd)) GTEST_SKIP() << "needs vsftpd and root";
    const FtpMode mode = GetParam();
    TempDir dir;
    fs::create_directory(dir / "root");
    fs::create_directory(dir / "local");
    auto server = FtpServer::vsftpd(dir / "root", mode == FtpMode::passive ? FtpServer::DataMode::passive
                                                                           : FtpServer::DataMode::active);
    QtEventLoop loop;
    Socket control(loop), data(loop);
    RecordedFtpReports reports;
    FtpClient ftp(loop, control, data, reports);
    ftp.set_time_limit(10'000);
    ASSERT_TRUE(ftp.FtpConnect(server->address()) && ftp.FtpLogin(FtpServer::kVsftpdUser, "guest@example.com"))
        << reports.title;
    const fs::path down = dir / "local" / "down.bin";  // each download replaces the one before
    for (std::size_t size : {0u, 1u, 1023u, 1024u, 4095u, 4096u, 4097u, (1u << 20) + 17u, 100u}) {
        SCOPED_TRACE(size);
        const std::string bytes = pattern_bytes(size, unsigned(size) + 1);
        const fs::path up = dir / "local" / "up.bin";
        write_bytes(up, bytes);
        ASSERT_TRUE(ftp.FtpStoreFile(up.string(), "file.bin", FtpType::binary, mode)) << reports.title;
        EXPECT_TRUE(read_bytes(dir / "root" / "file.bin") == bytes);
        ASSERT_TRUE(ftp.FtpRetrieveFile("file.bin", down.string(), FtpType::binary, mode)) << reports.title;
        EXPECT_TRUE(read_bytes(down) == bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpOnQtLoop, ::testing::Values(FtpMode::active, FtpMode::passive),
                         [](const auto& info) {
                             return std::string(info.param == FtpMode::passive ? "passive" : "active");
                         });

}  // namespace
}  // namespace vask::test
