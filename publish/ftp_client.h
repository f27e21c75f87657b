#pragma once
// The FTP client that publishes the status page: RFC 959 commands over a
// control socket (vaskSocket1, port 21, line mode) and data connections on a
// data socket (vaskSocket2), made in one of two modes for each transfer:
// active (PORT, then the server connects to us) or passive (EPSV, or PASV
// when the server does not know EPSV, then we connect to the server). It
// knows the loop, its two sockets and its report sink, no window.
//
// It knows eight operations; the publish workflow strings them together:
// FtpConnect, FtpLogin, then any number of FtpRetrieveFile / FtpStoreFile,
// each opening its own data connection through FtpOpenDataConnection. There
// is no QUIT: the caller closes the control socket. FtpSendCommand and
// FtpReadReply are the primitives the others use.
//
// Outputs go to a report sink: the log line (panel 3 of the status bar) gets
// each command as it is sent (the password as "Password *******") and each
// continuation line of a multi-line reply; error reports become the title.
//
// Every socket call blocks by running the event loop, so the window
// stays usable. Every wait on the server is bounded by the time limit (a
// whole reply must arrive within it; a transfer may take longer as long as
// data keeps moving); a reply is bounded in lines and bytes as well. A server
// that breaks these rules makes the operation fail with its own report.
//
// Text in commands and replies is Windows-1252 on the wire and UTF-8 here.
#include <string>

#include "publish/ftp_reply.h"

namespace vask {

class EventLoop;
class Socket;

// Where the client's two outputs go.
class FtpReports {
public:
    virtual ~FtpReports() = default;
    // The log line: a command sent, or a continuation line received.
    virtual void ftp_log(const std::string& line) = 0;
    // An error report, shown as "Error " + message.
    virtual void ftp_error(const std::string& message) = 0;
};

// "TYPE I" or "TYPE A".
enum class FtpType { binary, ascii };

// Who opens a transfer's data connection: the server, to the port PORT
// announces (active); or we, to the port EPSV or PASV names (passive, for a
// client behind a router or firewall the server cannot connect through).
enum class FtpMode { active, passive };

// How reading a reply ended.
enum class FtpReplyStatus {
    complete,   // every line arrived
    timed_out,  // the server said nothing for the time limit
    closed,     // the connection closed (or failed) before the reply was complete
    too_long,   // more lines or bytes than a reply may have
};

struct FtpReply {
    int code = 0;      // the code of the first line
    std::string text;  // the text of the last line read (UTF-8, no line end)
    FtpReplyStatus status = FtpReplyStatus::complete;

    bool complete() const { return status == FtpReplyStatus::complete; }
    // Complete, with a code a server may send.
    bool well_formed() const { return complete() && ftp_valid_code(code); }
};

class FtpClient {
public:
    static constexpr int kPort = 21;
    // The limit on each wait for the server (connect, reply, accept, data).
    static constexpr int kTimeLimitMs = 60'000;
    // Bounds of one reply, continuation lines included.
    static constexpr int kMaxReplyLines = 1000;
    static constexpr int kMaxReplyBytes = 64 * 1024;
    static constexpr int kControlBufferSize = 1024;
    static constexpr int kDataBufferSize = 4096;
    static constexpr int kRetrieveChunk = 1024;  // bytes per data read of a download
    static constexpr int kStoreChunk = 4096;     // bytes per data write of an upload

    FtpClient(EventLoop& loop, Socket& control, Socket& data, FtpReports& reports);
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Milliseconds; tests lower it to keep failures quick. 0 or less restores
    // the default.
    void set_time_limit(int ms);
    int time_limit() const { return time_limit_ms_; }

    // Writes the command and CR LF on the control connection; false when the
    // write failed.
    bool FtpSendCommand(const std::string& command);
    // Reads one reply; a multi-line reply ends at the first following line
    // whose first three characters read as the same code.
    FtpReply FtpReadReply();
    // Opens the control connection to the server (a host name or a dotted
    // address) on port 21; true when greeted with 220.
    bool FtpConnect(const std::string& server);
    // USER, then PASS when asked for; true when the server answered 230.
    bool FtpLogin(const std::string& user, const std::string& password);
    // The working directory a 257 reply names; another reply gives its text,
    // a failed send or a broken reply "".
    std::string FtpPrintWorkingDirectory();
    // Active: listens on the data socket and sends PORT and TYPE; true when
    // both were accepted, the data socket then listening. It listens on the
    // local address of the control connection, the one PORT announces, and
    // takes only a connection from the server's address.
    // Passive: sends EPSV (PASV when EPSV is refused with 5xx), connects the
    // data socket to the port the reply names at the server's address (the
    // control connection's peer, whatever address a PASV reply names), then
    // sends TYPE; true when connected and TYPE was accepted. A reply that
    // names no port is reported.
    bool FtpOpenDataConnection(FtpType type, FtpMode mode = FtpMode::active);
    // Downloads the remote file into a new file beside the local one, which
    // takes the local file's place once all arrived and the server's closing
    // reply confirmed it (2xx): then true, and the local file holds exactly
    // the bytes received. A failed transfer leaves the local file as it was
    // (see publish/file_replacement.h).
    bool FtpRetrieveFile(const std::string& remote, const std::string& local, FtpType type,
                         FtpMode mode = FtpMode::active);
    // Uploads the local file under the remote name. True when all was sent
    // and the server's closing reply confirmed it (2xx).
    bool FtpStoreFile(const std::string& local, const std::string& remote, FtpType type,
                      FtpMode mode = FtpMode::active);

private:
    void log(const std::string& text) { reports_.ftp_log(text); }
    // Reports a reply that did not arrive whole or carries no valid code;
    // true when it did so (the operation then fails).
    bool report_broken(const FtpReply& reply);
    // Reads the server's closing reply of a transfer; true when it arrived
    // whole with a 2xx code. Reports a broken reply when `report` is set.
    bool read_final_reply(bool report);
    // Listens on the data socket and sends PORT; true when accepted.
    bool announce_port();
    // Sends EPSV, or PASV after a 5xx, and connects the data socket to the
    // port named; true when connected.
    bool connect_passive();
    // Waits for the server to connect to the listening data socket.
    bool accept_data_connection();
    // The data connection once the server has taken RETR or STOR: accepted
    // (active) or already made (passive).
    bool data_connection_open(FtpMode mode);
    // The upload once the local file is open: STOR and the data.
    bool store(int fd, long long size, const std::string& remote, FtpType type, FtpMode mode);
    void close_data();

    EventLoop& loop_;
    Socket& control_;
    Socket& data_;
    FtpReports& reports_;
    int time_limit_ms_ = kTimeLimitMs;
};

}  // namespace vask
