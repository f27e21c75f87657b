#pragma once
// Reply lines of the FTP control connection (RFC 959): what a line's code
// and text are, the directory a PWD reply names, the data port a passive
// mode reply names, and the reader that takes a
// whole reply from the received bytes. Lines are the raw Windows-1252 bytes
// as received, line end included or not.
#include <cstddef>
#include <string>
#include <string_view>

namespace vask {

// Characters of a reply line that are kept; the rest of a longer line is
// read and dropped, so it is never taken for the next reply.
inline constexpr std::size_t kFtpMaxLineLength = 255;

// The line without its line end (LF or CR LF).
std::string_view ftp_without_line_end(std::string_view line);

// The number the first three characters of the line read as: leading blanks
// are skipped and reading stops at the first character that cannot belong to
// a number ("220 ok" is 220, " 22" is 22, "2a0" is 2); a fraction is rounded
// to the nearest whole number, halves to the even one. A line that does not
// start with a number reads as 0.
int ftp_reply_code(std::string_view line);

// True for a code a server may send: three digits, 100 to 599.
inline bool ftp_valid_code(int code) { return code >= 100 && code <= 599; }

// A multi-line reply starts with a line whose fourth character is "-".
inline bool ftp_starts_multiline(std::string_view line) { return line.size() >= 4 && line[3] == '-'; }

// Everything after the first blank, without the line end; the whole line
// when it has no blank.
std::string_view ftp_reply_text(std::string_view line);

// The directory of a 257 reply text such as "\"/www\" is the current
// directory": from its second character to two characters before its first
// blank, so the name without its quotes. A text without a blank gives "".
std::string ftp_directory_of(std::string_view text);

// The data port a 229 reply to EPSV names (RFC 2428): "(|||6446|)" anywhere
// in the text, any printable character but a digit in place of "|"; 0 when
// the text holds none or its port is outside 1..65535.
int ftp_extended_passive_port(std::string_view text);

// The data port a 227 reply to PASV names: the first six numbers in a row
// "h1,h2,h3,h4,p1,p2" anywhere in the text, p1 * 256 + p2. 0 when there are
// none, one of them is outside 0..255 or the port is 0. The address is not
// returned: the data connection goes to the server of the control
// connection, whatever address a reply names.
int ftp_passive_port(std::string_view text);

// Reads one reply from the bytes of the control connection, as they come, in
// pieces of any size. A line ends at LF (a CR before it is dropped); only its
// first kFtpMaxLineLength characters are kept. A reply whose first line has
// "-" as its fourth character goes on to the first following line whose
// first three characters read as the same code. A reply may have at most
// max_lines lines and max_bytes bytes, line ends included.
//
// Nothing after the line that completes the reply is taken, so the next
// reply stays for the next reader. No socket, no clock: the caller reads and
// waits.
class FtpReplyReader {
public:
    enum class Progress {
        more,          // the reply is not complete yet
        continuation,  // a continuation line ended (line() has it): the FTP log shows it
        complete,      // the reply is complete
        too_long,      // more lines or bytes than a reply may have
    };

    FtpReplyReader(int max_lines, int max_bytes) : max_lines_(max_lines), max_bytes_(max_bytes) {}

    // Takes bytes up to the end of the next line at most and says what came
    // of them; `used` is how many it took (none once the reply has ended).
    Progress feed(std::string_view bytes, std::size_t& used);
    // more, complete or too_long: where the reply stands.
    Progress state() const { return state_; }
    bool ended() const { return state_ != Progress::more; }
    // The code of the first line (0 until it has ended).
    int code() const { return code_; }
    // The latest line that ended, without its line end: after complete, the
    // reply's last line.
    const std::string& line() const { return line_; }

private:
    Progress line_ended();

    const int max_lines_;
    const int max_bytes_;
    Progress state_ = Progress::more;
    int code_ = 0;
    int lines_ = 0;        // lines ended so far
    long long bytes_ = 0;  // bytes taken so far
    std::string line_;
    std::string partial_;       // the line being received: its first bytes
    std::size_t partial_length_ = 0;  // its whole length so far
};

}  // namespace vask
