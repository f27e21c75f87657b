#include "publish/ftp_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "desktop/ansi_text.h"
#include "desktop/event_loop.h"
#include "net/socket.h"
#include "publish/file_replacement.h"

namespace vask {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLineEnd = "\r\n";
// Bytes of a download gathered before they are written to the file, and of
// an upload read from the file at a time.
constexpr std::size_t kFileBlock = 64 * 1024;

std::string file_error(int error) { return std::strerror(error); }

// A received line as the FTP log shows it: control characters would only
// garble the status bar.
std::string printable(std::string_view line) {
    std::string text = from_ansi(ftp_without_line_end(line));
    for (char& ch : text)
        if ((static_cast<unsigned char>(ch) < 0x20) || ch == 0x7f) ch = ch == '\t' ? ' ' : '?';
    return text;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

ssize_t read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Reads a file from its current position in large blocks and hands it out
// in chunks.
class BlockReader {
public:
    explicit BlockReader(int fd) : fd_(fd), block_(kFileBlock) {}

    // Points `data` at the next `want` bytes of the file (fewer only at its
    // end) and returns their count, or -1 with errno set.
    int next(int want, const char*& data) {
        if (end_ - begin_ < std::size_t(want) && !at_end_) {
            std::copy(block_.begin() + std::ptrdiff_t(begin_), block_.begin() + std::ptrdiff_t(end_),
                      block_.begin());
            end_ -= begin_;
            begin_ = 0;
            while (end_ < std::size_t(want)) {
                const ssize_t got = read_some(fd_, block_.data() + end_, block_.size() - end_);
                if (got < 0) return -1;
                if (got == 0) {
                    at_end_ = true;
                    break;
                }
                end_ += std::size_t(got);
            }
        }
        const std::size_t count = std::min(std::size_t(want), end_ - begin_);
        data = block_.data() + begin_;
        begin_ += count;
        return int(count);
    }

private:
    int fd_;
    std::vector<char> block_;
    std::size_t begin_ = 0, end_ = 0;  // the bytes read and not yet handed out
    bool at_end_ = false;
};

}  // namespace

FtpClient::FtpClient(EventLoop& loop, Socket& control, Socket& data, FtpReports& reports)
    : loop_(loop), control_(control), data_(data), reports_(reports) {}

void FtpClient::set_time_limit(int ms) { time_limit_ms_ = ms > 0 ? ms : kTimeLimitMs; }

bool FtpClient::report_broken(const FtpReply& reply) {
    switch (reply.status) {
        case FtpReplyStatus::timed_out:
            reports_.ftp_error("Remote host did not answer in time");
            return true;
        case FtpReplyStatus::closed:
            reports_.ftp_error("Remote host closed the connection");
            return true;
        case FtpReplyStatus::too_long:
            reports_.ftp_error("Reply from remote host is too long");
            return true;
        case FtpReplyStatus::complete:
            break;
    }
    if (ftp_valid_code(reply.code)) return false;
    reports_.ftp_error("Invalid reply from remote host");
    return true;
}

void FtpClient::close_data() {
    Socket& socket = data_;
    if (socket.listening() || socket.connected()) socket.disconnect();
}

// --- The primitives ---

bool FtpClient::FtpSendCommand(const std::string& command) {
    // A line end inside would smuggle in a command of its own.
    if (command.find_first_of("\r\n") != std::string::npos) return false;
    log(command.compare(0, 4, "PASS") == 0 ? "Password *******" : command);
    Socket& socket = control_;
    socket.set_time_limit(time_limit_ms_);
    return socket.write(to_ansi(command) + kLineEnd) >= 0;
}

FtpReply FtpClient::FtpReadReply() {
    Socket& socket = control_;
    // The socket reads line by line, so nothing of the next reply is taken.
    FtpReplyReader reader(kMaxReplyLines, kMaxReplyBytes);
    const auto deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms_);
    FtpReply reply;
    std::string piece;
    while (!reader.ended()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        int got = -1;
        if (left > 0) {
            socket.set_time_limit(int(std::min<long long>(left, 0x7fffffff)));
            got = socket.read(piece, kControlBufferSize);
        }
        if (left <= 0 || got < 0) {
            reply.status = left <= 0 || socket.last_error() == ETIMEDOUT ? FtpReplyStatus::timed_out
                                                                         : FtpReplyStatus::closed;
        } else if (got == 0) {
            reply.status = FtpReplyStatus::closed;
        }
        if (!reply.complete()) break;
        std::string_view rest = piece;
        while (!rest.empty() && !reader.ended()) {
            std::size_t used = 0;
            if (reader.feed(rest, used) == FtpReplyReader::Progress::continuation) log(printable(reader.line()));
            rest.remove_prefix(used);
        }
    }
    if (reader.state() == FtpReplyReader::Progress::too_long) reply.status = FtpReplyStatus::too_long;
    // A reply cut short keeps the code of its first line and the text of the last line read.
    reply.code = reader.code();
    reply.text = from_ansi(ftp_reply_text(reader.line()));
    return reply;
}

// --- Connection and login ---

bool FtpClient::FtpConnect(const std::string& server) {
    if (server.empty()) return false;
    Socket& socket = control_;
    socket.set_address_family(Socket::kInternet);
    socket.set_protocol(Socket::kProtocolDefault);
    socket.set_socket_type(Socket::kStream);
    socket.set_remote_port(kPort);
    socket.set_binary(false);
    socket.set_buffer_size(kControlBufferSize);
    socket.set_blocking(true);
    socket.set_time_limit(time_limit_ms_);
    if (!socket.set_remote_host(server) || socket.connect() != 0) {
        reports_.ftp_error("Unable to connect to remote host");
        return false;
    }
    FtpReply greeting = FtpReadReply();
    if (!report_broken(greeting) && greeting.code == 220) return true;
    socket.disconnect();
    return false;
}

bool FtpClient::FtpLogin(const std::string& user, const std::string& password) {
    Socket& socket = control_;
    FtpReply reply;
    // Greeting lines left over from FtpConnect, read without ever waiting.
    if (socket.data_waiting() > 0) reply = FtpReadReply();
    while (reply.complete() && reply.code == 220 && socket.data_waiting() > 0) reply = FtpReadReply();
    if (!reply.complete() && report_broken(reply)) return false;

    if (!FtpSendCommand("USER " + user)) return false;
    reply = FtpReadReply();
    if (report_broken(reply)) return false;
    if (reply.code == 331) {
        if (!FtpSendCommand("PASS " + password)) return false;
        reply = FtpReadReply();
        if (report_broken(reply)) return false;
    }
    while (reply.code == 230 && socket.data_waiting() > 0) {
        reply = FtpReadReply();
        if (report_broken(reply)) return false;
    }
    if (reply.code == 230) return true;
    reports_.ftp_error("Invalid user name or Password");
    return false;
}

std::string FtpClient::FtpPrintWorkingDirectory() {
    if (!FtpSendCommand("PWD")) return {};
    FtpReply reply = FtpReadReply();
    if (report_broken(reply)) return {};
    if (reply.code != 257) return reply.text;
    return ftp_directory_of(reply.text);
}

// --- Data connections ---

bool FtpClient::FtpOpenDataConnection(FtpType type, FtpMode mode) {
    Socket& socket = data_;
    // Whatever an earlier transfer left behind goes first.
    close_data();
    socket.set_address_family(Socket::kInternet);
    socket.set_protocol(Socket::kProtocolTcp);
    socket.set_socket_type(Socket::kStream);
    socket.set_binary(true);
    socket.set_blocking(true);
    socket.set_buffer_size(kDataBufferSize);
    socket.set_local_port(0);
    socket.set_time_limit(time_limit_ms_);

    bool accepted = false;
    if (mode == FtpMode::passive ? connect_passive() : announce_port()) {
        if (FtpSendCommand(type == FtpType::binary ? "TYPE I" : "TYPE A")) {
            FtpReply reply = FtpReadReply();
            accepted = !report_broken(reply) && reply.code == 200;
        }
    }
    if (!accepted) close_data();
    return accepted;
}

bool FtpClient::announce_port() {
    Socket& socket = data_;
    // Listen only where PORT sends the server, the local side of the control
    // connection, and take only the server's own connection: whoever else
    // reaches the port first must not get the page or feed a download.
    const std::string local = control_.local_address();
    const std::string server = control_.peer_address();
    if (local.empty() || server.empty()) return false;
    if (!socket.set_bind_address(local) || !socket.set_accept_from(server)) return false;
    if (socket.listen() != 0) return false;

    const std::string argument = socket.data_port_argument();
    if (argument.empty() || !FtpSendCommand("PORT " + argument)) return false;
    const FtpReply reply = FtpReadReply();
    return !report_broken(reply) && reply.code == 200;
}

bool FtpClient::connect_passive() {
    Socket& socket = data_;
    const std::string local = control_.local_address();
    const std::string server = control_.peer_address();
    if (local.empty() || server.empty()) return false;

    // EPSV (RFC 2428) names only a port. A server that does not know it
    // answers 5xx, and PASV follows.
    if (!FtpSendCommand("EPSV")) return false;
    FtpReply reply = FtpReadReply();
    if (report_broken(reply)) return false;
    int port = 0;
    if (reply.code == 229) {
        port = ftp_extended_passive_port(reply.text);
    } else if (reply.code >= 500) {
        if (!FtpSendCommand("PASV")) return false;
        reply = FtpReadReply();
        if (report_broken(reply) || reply.code != 227) return false;
        port = ftp_passive_port(reply.text);
    } else {
        return false;
    }
    if (port == 0) {
        reports_.ftp_error("Invalid passive mode reply from remote host");
        return false;
    }
    // The data connection goes from the local side of the control connection
    // to its peer, whatever address a PASV reply names: a reply cannot send
    // the page to a third host. The connect waits for the time limit at most.
    if (!socket.set_bind_address(local) || !socket.set_remote_host(server) || !socket.set_remote_port(port))
        return false;
    return socket.connect() == 0;
}

bool FtpClient::accept_data_connection() {
    Socket& listener = data_;
    Socket& commands = control_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms_);
    // Waits for the server's connection and, at the same time, for a reply
    // on the control connection: a server that cannot reach us says so there.
    int handle = -1;
    listener.on_connection_pending = [&handle](int, int pending) {
        if (handle < 0) handle = pending;
    };
    listener.set_blocking(false);  // a non-blocking listener hands connections out by itself
    int result = -1;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        loop_.wait_until(
            [&] {
                return handle >= 0 || !listener.listening() || commands.data_waiting() > 0 ||
                       commands.end_of_data();
            },
            int(left));
        if (handle >= 0) {
            result = listener.attach(handle);
            break;
        }
        if (!listener.listening()) break;
        // A server connects before it answers: a connection made before the
        // reply that ended the wait is already queued.
        if (listener.accept() == 0) {
            result = 0;
            break;
        }
        if (commands.data_waiting() == 0) break;  // the time limit, or the connection closed
        // The server's word: a refusal (425 and the like) ends the wait, the
        // rest of a preliminary reply does not.
        const FtpReply reply = FtpReadReply();
        if (!reply.well_formed() || reply.code >= 200) break;
    }
    listener.on_connection_pending = nullptr;
    listener.set_blocking(true);
    if (result == 0) return true;
    close_data();
    reports_.ftp_error("Remote host did not open the data connection");
    return false;
}

bool FtpClient::data_connection_open(FtpMode mode) {
    if (mode == FtpMode::active) return accept_data_connection();
    if (data_.connected()) return true;
    close_data();
    return false;
}

bool FtpClient::read_final_reply(bool report) {
    FtpReply reply = FtpReadReply();
    if (!reply.well_formed()) {
        if (report) report_broken(reply);
        return false;
    }
    return reply.code >= 200 && reply.code < 300;
}

bool FtpClient::FtpRetrieveFile(const std::string& remote, const std::string& local, FtpType type,
                                FtpMode mode) {
    if (remote.empty() || local.empty()) return false;
    if (!FtpOpenDataConnection(type, mode)) return false;
    if (!FtpSendCommand("RETR " + remote)) {
        close_data();
        return false;
    }
    FtpReply reply = FtpReadReply();
    // 125: the server had the data connection open already (RFC 959).
    if (report_broken(reply) || (reply.code != 150 && reply.code != 125)) {
        close_data();
        return false;
    }
    if (!data_connection_open(mode)) return false;

    // The download goes into a new file beside the local one and takes its
    // place only once the server has confirmed it: a failed or cut transfer
    // leaves the old file as it was. The new file holds exactly what was
    // received.
    FileReplacement file(&loop_);
    if (int error = file.open(local)) {
        reports_.ftp_error(file_error(error));
        close_data();
        read_final_reply(false);  // the reply to the abandoned transfer is not the next command's
        return false;
    }
    const int fd = file.fd();

    Socket& socket = data_;
    bool ok = true;
    bool answered = true;  // false when the server stopped talking: no final reply to wait for
    // Received chunks are gathered into larger file writes.
    std::vector<char> block(kFileBlock);
    std::size_t held = 0;
    auto flush = [&] {
        const bool written = write_all(fd, block.data(), held);
        held = 0;
        return written;
    };
    for (;;) {
        if (held + kRetrieveChunk > block.size() && !flush()) {
            reports_.ftp_error(file_error(errno));
            ok = false;
            break;
        }
        const int got = socket.read(block.data() + held, kRetrieveChunk);
        if (got < 0) {
            answered = socket.last_error() != ETIMEDOUT;
            reports_.ftp_error("Unable to read data from remote host");
            ok = false;
            break;
        }
        if (got == 0) break;  // the server closed the data connection: the file is complete
        held += std::size_t(got);
        loop_.do_events();
    }
    if (held > 0 && !flush() && ok) {
        reports_.ftp_error(file_error(errno));
        ok = false;
    }
    if (int error = file.close(); error != 0 && ok) {
        reports_.ftp_error(file_error(error));
        ok = false;
    }
    close_data();
    const bool confirmed = answered && read_final_reply(ok);
    if (!ok || !confirmed) {
        file.discard();
        return false;
    }
    if (int error = file.commit()) {
        reports_.ftp_error(file_error(error));
        return false;
    }
    return true;
}

bool FtpClient::FtpStoreFile(const std::string& local, const std::string& remote, FtpType type,
                             FtpMode mode) {
    if (local.empty() || remote.empty()) return false;
    // The local file is checked before anything is sent: a file that cannot
    // be read must not leave an empty file on the server.
    // Non-blocking: a pipe of that name must not hold up the window.
    const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reports_.ftp_error(file_error(errno));
        return false;
    }
    struct stat status {};
    int error = 0;
    if (::fstat(fd, &status) != 0) error = errno;
    else if (S_ISDIR(status.st_mode)) error = EISDIR;
    else if (!S_ISREG(status.st_mode)) error = EINVAL;  // a device or pipe has no size to send
    if (error != 0) {
        ::close(fd);
        reports_.ftp_error(file_error(error));
        return false;
    }
    const bool ok = store(fd, status.st_size, remote, type, mode);
    ::close(fd);
    return ok;
}

bool FtpClient::store(int fd, long long size, const std::string& remote, FtpType type, FtpMode mode) {
    if (!FtpOpenDataConnection(type, mode)) return false;
    if (!FtpSendCommand("STOR " + remote)) {
        close_data();
        return false;
    }
    FtpReply reply = FtpReadReply();
    if (report_broken(reply) || (reply.code != 150 && reply.code != 125)) {
        close_data();  // the listener, or the connection made in passive mode
        return false;
    }
    if (!data_connection_open(mode)) return false;

    Socket& socket = data_;
    bool ok = true;
    bool answered = true;  // false when the server stopped taking data: no final reply to wait for
    auto write_failed = [&] {
        answered = socket.last_error() != ETIMEDOUT;
        reports_.ftp_error("Unable to send data to remote server");
        ok = false;
    };
    BlockReader file(fd);
    long long remaining = size;
    for (;;) {
        // An empty file is sent as one write of no bytes.
        const int chunk = remaining < kStoreChunk ? int(remaining) : kStoreChunk;
        remaining -= chunk;
        const char* bytes = nullptr;
        const int have = file.next(chunk, bytes);
        if (have < 0) {
            reports_.ftp_error(file_error(errno));
            ok = false;
            break;
        }
        if (have < chunk) remaining = 0;  // the file got shorter since its size was taken: it ends here now
        if (socket.write(bytes, have) < 0) {
            write_failed();
            break;
        }
        if (remaining == 0) break;
        loop_.do_events();
    }
    // The end of the data connection tells the server the file is complete;
    // closing it hands over the last bytes the socket gathered.
    if (socket.connected() && socket.disconnect() != 0 && ok) write_failed();
    close_data();
    if (!answered) return false;
    const bool confirmed = read_final_reply(ok);
    return ok && confirmed;
}

}  // namespace vask
