#pragma once
// FTP servers for the tests and benchmarks: pyftpdlib, vsftpd and the
// scripted server of scripted_ftp_server.py. Each runs as a child process in
// a process group of its own, listening on port 21 of a loopback address of
// its own (127.a.b.c, chosen afresh so that tests can run side by side), and
// is stopped by its process id when the object goes. Needs root for port 21.
//
// No dependency on GoogleTest: failures to start throw std::runtime_error
// with the server's own output.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "test_authority.h"

namespace vask::test {

class FtpServer {
public:
    enum class Kind { pyftpdlib, vsftpd, scripted };

    // Whether the server program is installed here.
    static bool available(Kind kind);

    // TLS for a server: the certificate it presents, made once the address
    // it listens on is chosen (a test may name that address in it, or not).
    // A server given one requires TLS (explicit, AUTH TLS) for the login and
    // for every data connection.
    using Certify = std::function<IssuedCertificate(const std::string& address)>;

    // pyftpdlib with one user who may do everything in root.
    static std::unique_ptr<FtpServer> pyftpdlib(const std::filesystem::path& root,
                                                const std::string& user, const std::string& password,
                                                Certify tls = nullptr);
    // vsftpd with anonymous login: user "anonymous" (or "ftp") and any
    // password but kVsftpdRefusedPassword; uploads and downloads in root.
    // Any other user name is refused at USER. With TLS, vsftpd's own default
    // stands: a data connection must resume the control connection's session.
    // Data connections in one mode
    // only: active (PORT; PASV and EPSV refused) or passive (PASV and EPSV
    // on the server's own address; PORT refused).
    static constexpr const char* kVsftpdUser = "anonymous";
    static constexpr const char* kVsftpdRefusedPassword = "refused@example.com";
    enum class DataMode { active, passive };
    static std::unique_ptr<FtpServer> vsftpd(const std::filesystem::path& root,
                                             DataMode mode = DataMode::active, Certify tls = nullptr);
    // The scripted server with a JSON script (see scripted_ftp_server.py);
    // RETR and STOR use files in root. With TLS it answers AUTH TLS (unless
    // scripted otherwise) and secures the data connections after PROT P.
    static std::unique_ptr<FtpServer> scripted(const std::filesystem::path& root, const std::string& script,
                                               Certify tls = nullptr);

    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    Kind kind() const { return kind_; }
    const std::string& address() const { return address_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    bool running() { return process_ && process_->running(); }
    // Ends the process group (SIGTERM, then SIGKILL) and reaps the process.
    void stop();

    // The commands received so far, in order, without line ends, as the
    // server logged them (pyftpdlib and vsftpd mask the password).
    std::vector<std::string> commands() const;
    // The scripted server only: every received line, byte for byte.
    std::vector<std::string> received_lines() const;
    // Control connections the scripted server has taken.
    int connections() const;
    std::string log_text() const;

private:
    FtpServer(Kind kind, std::filesystem::path work);
    // Starts argv (with "{address}" replaced) on a fresh address and waits
    // until it listens there.
    void launch(const std::vector<std::string>& argv);
    // vsftpd's configuration lines for TLS, "" without.
    std::string vsftpd_tls() const;

    Kind kind_;
    DataMode data_mode_ = DataMode::active;
    Certify certify_;
    IssuedCertificate certificate_;
    std::filesystem::path work_;  // config and logs; removed with the object
    std::filesystem::path log_;
    std::filesystem::path root_;
    std::string address_;
    std::unique_ptr<ChildProcess> process_;
};

// A script for FtpServer::scripted, built up in C++:
//   FtpScript().greeting({ftp_script::send("220-a\r\n"), ftp_script::close()})
//              .reply("RETR", {ftp_script::send("550 No\r\n")})
struct FtpScript {
    using Response = std::vector<std::string>;  // actions, each a JSON array
    // The next control connection's greeting.
    FtpScript& greeting(Response response);
    // The next time `verb` comes (the last one given stands for all later).
    FtpScript& reply(const std::string& verb, Response response);
    std::string json() const;

    std::vector<Response> greetings;
    std::vector<std::pair<std::string, std::vector<Response>>> replies;
};

// The actions of a script (see scripted_ftp_server.py).
namespace ftp_script {
std::string send(std::string_view raw);
std::string flood(std::string_view raw);
std::string close();
std::string sleep(double seconds);
std::string connect();
// A data listener on the server's own address, announced by `raw` with
// "{port}", "{p1}", "{p2}" and "{h}" filled in (see scripted_ftp_server.py);
// passive_full's never takes a connection.
std::string passive(std::string_view raw);
std::string passive_full(std::string_view raw);
std::string data(std::string_view raw);
std::string data_bytes(int count);
std::string data_drain();
std::string data_close();
std::string data_reset();
std::string trickle(std::string_view raw);
// Another peer at the data port: from address `source` ("" the server's own),
// to the PORT address or to `target` at the PORT port; it writes `raw` and
// reads until closed.
std::string stranger(std::string_view source, std::string_view raw = "", std::string_view target = "");
std::string retr(std::string_view prelim = "150 Opening data connection\r\n",
                 std::string_view final = "226 Transfer complete\r\n");
std::string stor(std::string_view prelim = "150 Ok to send data\r\n",
                 std::string_view final = "226 Transfer complete\r\n");
}  // namespace ftp_script

// Raw bytes as a JSON string literal, quotes included (bytes 0x80-0xFF as
// \u00XX, which the scripted server turns back into the same bytes).
std::string json_bytes(std::string_view raw);

// A loopback address where nothing holds the port (TCP 21 unless named),
// different on every call of this process and unlikely to be another
// process's.
std::string fresh_loopback_address(int port = 21,
                                   ChildProcess::Protocol protocol = ChildProcess::Protocol::tcp);

}  // namespace vask::test
