/*
 * Starts FTP servers for tests, namely pyftpdlib, vsftpd or a Python server that plays an
 * FtpScript, each on a fresh loopback address, and reads back what they logged. A factory makes a
 * temporary work directory, stores the root and the TLS callback, then calls launch(), which picks
 * the address, asks for a certificate, writes vsftpd's configuration when needed, fills in
 * placeholders and waits for port 21, retrying up to three times. FtpScript collects greetings and
 * per-verb replies made of ftp_script action strings and turns them into the JSON the scripted
 * server reads. log_text(), commands(), received_lines() and connections() parse each kind's log
 * after the fact.
 */
#include "ftp_server.h"  // next to this file: the benchmarks build it in too

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "file_bytes.h"
#include "temp_dir.h"

namespace vask::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kVsftpd = "/usr/sbin/vsftpd";
constexpr int kPort = 21;
constexpr int kStartLimitMs = 10'000;

// The scripts live next to this file.
fs::path support_dir() { return fs::path(__FILE__).parent_path(); }

// Splits on '\n' only, so a CR before it stays at the end of the line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reverses the scripted server's escaping: \r and \n become CR and LF, \x41 becomes byte 0x41, and
// any other escaped character stands for itself, so "\\" gives one backslash. A trailing lone
// backslash is kept.
std::string unescape(std::string_view text) {
    std::string raw;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            raw += text[i];
            continue;
        }
        char next = text[++i];
        if (next == 'r') raw += '\r';
        else if (next == 'n') raw += '\n';
        else if (next == 'x' && i + 2 < text.size()) {
            raw += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else raw += next;
    }
    return raw;
}

}  // namespace

std::string fresh_loopback_address(int port, ChildProcess::Protocol protocol) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        // FNV-1a over the process id and a counter, folded into 127.a.b.c
        // with each of a, b, c from 1 to 254.
        std::uint32_t hash = 2166136261u;
        // The pid is shifted above the counter's low bits so that the pid and the counter rarely
        // cancel each other in the XOR.
        const std::uint64_t seed = (std::uint64_t(::getpid()) << 20) ^ counter.fetch_add(1);
        for (int i = 0; i < 8; ++i) {
            hash ^= std::uint32_t((seed >> (8 * i)) & 0xff);
            hash *= 16777619u;
        }
        // Each part is taken modulo 254 and then raised by 1, so it lies from 1 to 254 and never
        // reaches 0 or 255.
        const unsigned a = 1 + hash % 254, b = 1 + (hash / 254) % 254, c = 1 + (hash / 254 / 254) % 254;
        std::string address =
            "127." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
        if (!port_in_use(address, port, protocol)) return address;
    }
}

std::string json_bytes(std::string_view raw) {
    std::string out = "\"";
    for (unsigned char ch : raw) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch >= 0x20 && ch < 0x7f) {
            out += char(ch);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", unsigned(ch));
            out += code;
        }
    }
    return out + "\"";
}

FtpScript& FtpScript::greeting(Response response) {
    greetings.push_back(std::move(response));
    return *this;
}

// Replies keep the order in which verbs first appear; a verb given again appends to its own list,
// so successive calls queue the answers to its first, second and later use.
FtpScript& FtpScript::reply(const std::string& verb, Response response) {
    for (auto& [name, responses] : replies)
        if (name == verb) {
            responses.push_back(std::move(response));
            return *this;
        }
    replies.push_back({verb, {std::move(response)}});
    return *this;
}

namespace {

// Each response is a list of action texts that are already JSON, joined into an inner array; two
// responses give [[a,b],[c]].
std::string json_list(const std::vector<FtpScript::Response>& responses) {
    std::string out = "[";
    for (std::size_t i = 0; i < responses.size(); ++i) {
        out += i ? ",[" : "[";
        for (std::size_t j = 0; j < responses[i].size(); ++j) out += (j ? "," : "") + responses[i][j];
        out += "]";
    }
    return out + "]";
}

}  // namespace

// Produces {"greetings": [...], "replies": {"VERB": [...]}}, with verbs escaped by json_bytes so
// that any bytes survive as keys.
std::string FtpScript::json() const {
    std::string out = "{\"greetings\": " + json_list(greetings) + ", \"replies\": {";
    for (std::size_t i = 0; i < replies.size(); ++i)
        out += (i ? ", " : "") + json_bytes(replies[i].first) + ": " + json_list(replies[i].second);
    return out + "}}";
}

namespace ftp_script {
// Each helper returns one JSON array whose first element names the action for the scripted server;
// raw bytes go through json_bytes.
std::string send(std::string_view raw) { return "[\"send\", " + json_bytes(raw) + "]"; }
std::string flood(std::string_view raw) { return "[\"flood\", " + json_bytes(raw) + "]"; }
std::string close() { return "[\"close\"]"; }
// std::to_string writes six decimals, so 0.5 becomes 0.500000.
std::string sleep(double seconds) { return "[\"sleep\", " + std::to_string(seconds) + "]"; }
std::string connect() { return "[\"connect\"]"; }
std::string passive(std::string_view raw) { return "[\"passive\", " + json_bytes(raw) + "]"; }
std::string passive_full(std::string_view raw) { return "[\"passive_full\", " + json_bytes(raw) + "]"; }
std::string data(std::string_view raw) { return "[\"data\", " + json_bytes(raw) + "]"; }
std::string data_bytes(int count) { return "[\"data_bytes\", " + std::to_string(count) + "]"; }
std::string data_drain() { return "[\"data_drain\"]"; }
std::string data_close() { return "[\"data_close\"]"; }
std::string data_reset() { return "[\"data_reset\"]"; }
std::string trickle(std::string_view raw) { return "[\"trickle\", " + json_bytes(raw) + "]"; }
std::string stranger(std::string_view source, std::string_view raw, std::string_view target) {
    return "[\"stranger\", " + json_bytes(source) + ", " + json_bytes(raw) + ", " + json_bytes(target) + "]";
}
std::string retr(std::string_view prelim, std::string_view final) {
    return "[\"retr\", " + json_bytes(prelim) + ", " + json_bytes(final) + "]";
}
std::string stor(std::string_view prelim, std::string_view final) {
    return "[\"stor\", " + json_bytes(prelim) + ", " + json_bytes(final) + "]";
}
}  // namespace ftp_script

// Every kind requires an effective user id of 0; pyftpdlib is checked by actually importing it
// through python3.
bool FtpServer::available(Kind kind) {
    switch (kind) {
        case Kind::vsftpd:
            return ::access(kVsftpd, X_OK) == 0 && ::geteuid() == 0;
        case Kind::pyftpdlib:
            return ::geteuid() == 0 &&
                   std::system("/usr/bin/python3 -c 'import pyftpdlib' >/dev/null 2>&1") == 0;
        case Kind::scripted:
            return ::access(kPython, X_OK) == 0 && ::geteuid() == 0;
    }
    return false;
}

// Only stores the kind and the paths; a factory starts the process afterwards.
FtpServer::FtpServer(Kind kind, fs::path work) : kind_(kind), work_(std::move(work)), log_(work_ / "server.log") {}

// Stops the process before the work directory is removed, with errors ignored, so that the server
// no longer writes there.
FtpServer::~FtpServer() {
    stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

namespace {

}  // namespace

namespace {

// The arguments naming the certificate and its key, filled in at launch.
std::vector<std::string> with_tls(std::vector<std::string> argv, const FtpServer::Certify& tls) {
    // The placeholders are replaced in launch(), after the certificate for that attempt's address
    // exists.
    if (tls) argv.insert(argv.end(), {"--cert", "{cert}", "--key", "{key}"});
    return argv;
}

}  // namespace

std::unique_ptr<FtpServer> FtpServer::pyftpdlib(const fs::path& root, const std::string& user,
                                                const std::string& password, Certify tls) {
    // A fresh work directory per server holds its logs, its script and vsftpd's files.
    std::unique_ptr<FtpServer> server(new FtpServer(Kind::pyftpdlib, make_temp_dir("vask-ftp-server")));
    server->root_ = root;
    server->certify_ = tls;
    server->launch(with_tls({kPython, (support_dir() / "ftp_server.py").string(), "--address", "{address}",
                             "--port", std::to_string(kPort), "--root", root.string(), "--user", user,
                             "--password", password},
                            tls));
    return server;
}

std::unique_ptr<FtpServer> FtpServer::vsftpd(const fs::path& root, DataMode mode, Certify tls) {
    std::unique_ptr<FtpServer> server(new FtpServer(Kind::vsftpd, make_temp_dir("vask-ftp-server")));
    server->root_ = root;
    server->data_mode_ = mode;
    server->certify_ = std::move(tls);
    // An empty folder for secure_chroot_dir and a banned-password file for deny_email_enable, both
    // named in the configuration launch() writes.
    fs::create_directory(server->work_ / "empty");
    write_bytes(server->work_ / "banned", std::string(kVsftpdRefusedPassword) + "\n");
    // The configuration file is written in launch(), because it names an address that changes with
    // each attempt.
    server->launch({kVsftpd, (server->work_ / "vsftpd.conf").string()});
    return server;
}

std::unique_ptr<FtpServer> FtpServer::scripted(const fs::path& root, const std::string& script,
                                               Certify tls) {
    std::unique_ptr<FtpServer> server(new FtpServer(Kind::scripted, make_temp_dir("vask-ftp-server")));
    server->root_ = root;
    server->certify_ = tls;
    // The script goes to a file that the server reads through --script.
    write_bytes(server->work_ / "script.json", script);
    server->launch(with_tls({kPython, (support_dir() / "scripted_ftp_server.py").string(), "--address",
                             "{address}", "--port", std::to_string(kPort), "--root", root.string(),
                             "--script", (server->work_ / "script.json").string(), "--log",
                             (server->work_ / "commands.log").string()},
                            tls));
    return server;
}

// Tries up to three times, because the chosen address may be taken between the check and the bind.
// The placeholders are filled in a copy, so argv keeps them for the next attempt. If all attempts
// fail, it throws with the last attempt's output.
void FtpServer::launch(const std::vector<std::string>& argv) {
    std::string failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        address_ = fresh_loopback_address();
        // A certificate is made for each address, because the address changes with each attempt.
        if (certify_) certificate_ = certify_(address_);
        if (kind_ == Kind::vsftpd) {  // the configuration names the address
            const fs::path root = root_;
            // Passive: the listener for the data connection on the server's
            // own loopback address, which the 227 reply names as well.
            const std::string data_connections =
                data_mode_ == DataMode::active
                    ? "connect_from_port_20=NO\nport_enable=YES\npasv_enable=NO\n"
                    : "port_enable=NO\npasv_enable=YES\npasv_address=" + address_ +
                          "\npasv_addr_resolve=NO\n";
            // background=NO keeps vsftpd in the foreground, so the started process is the server
            // that stop() ends; run_as_launching_user lets it run without switching users.
            write_bytes(work_ / "vsftpd.conf",
                       "listen=YES\nlisten_ipv6=NO\nlisten_address=" + address_ +
                           "\nlisten_port=21\nbackground=NO\n"
                           "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                           "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                           "anon_other_write_enable=YES\nanon_world_readable_only=NO\n"
                           "anon_umask=022\nno_anon_password=NO\n"
                           "anon_root=" + root.string() + "\n" +
                           "deny_email_enable=YES\nbanned_email_file=" + (work_ / "banned").string() +
                           "\nsecure_chroot_dir=" + (work_ / "empty").string() +
                           "\nseccomp_sandbox=NO\nrun_as_launching_user=YES\n" + data_connections +
                           "delay_failed_login=0\nxferlog_enable=YES\nxferlog_std_format=NO\n"
                           "log_ftp_protocol=YES\nsyslog_enable=NO\nvsftpd_log_file=" +
                           log_.string() + "\n" + vsftpd_tls());
        }
        std::vector<std::string> args = argv;
        for (std::string& arg : args) {
            if (arg == "{address}") arg = address_;
            else if (arg == "{cert}") arg = certificate_.certificate.string();
            else if (arg == "{key}") arg = certificate_.key.string();
        }
        const fs::path output = work_ / "output.log";
        ChildOptions options;
        options.output_file = output.string();
        process_ = std::make_unique<ChildProcess>(args, options);
        // Returns as soon as port 21 listens on this attempt's address; a server that dies first
        // fails at once.
        if (process_->wait_for_port(address_, kPort, ChildProcess::Protocol::tcp, kStartLimitMs)) return;
        failure = read_bytes(output);
        // Stopping before the retry frees the address and reaps the failed child.
        stop();
    }
    throw std::runtime_error("FTP server did not start: " + failure);
}

std::string FtpServer::vsftpd_tls() const {
    // Adds nothing when no TLS callback was given, so the configuration is then plain FTP.
    if (!certify_) return "";
    // TLS forced for the anonymous login and its data; the session reuse a
    // data connection needs is vsftpd's default. vsftpd's own cipher default
    // is one OpenSSL 3 no longer offers.
    return "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
           "ssl_ciphers=HIGH\nrsa_cert_file=" + certificate_.certificate.string() +
           "\nrsa_private_key_file=" + certificate_.key.string() + "\n";
}

void FtpServer::stop() {
    // process_ is null until launch() has made a ChildProcess.
    if (process_) process_->stop();
}

// The scripted server writes commands.log, vsftpd writes its own log file, and pyftpdlib's log is
// its captured output.
std::string FtpServer::log_text() const {
    return kind_ == Kind::scripted ? read_bytes(work_ / "commands.log")
           : kind_ == Kind::vsftpd ? read_bytes(log_)
                                   : read_bytes(work_ / "output.log");
}

std::vector<std::string> FtpServer::received_lines() const {
    std::vector<std::string> lines;
    // Only the scripted server logs raw received lines, each prefixed with "C " and escaped.
    if (kind_ != Kind::scripted) return lines;
    for (const std::string& line : lines_of(log_text()))
        if (line.rfind("C ", 0) == 0) lines.push_back(unescape(std::string_view(line).substr(2)));
    return lines;
}

int FtpServer::connections() const {
    int count = 0;
    // Counts lines that consist of exactly CONNECT, in whichever log the kind writes.
    for (const std::string& line : lines_of(log_text())) count += line == "CONNECT";
    return count;
}

std::vector<std::string> FtpServer::commands() const {
    std::vector<std::string> commands;
    switch (kind_) {
        case Kind::scripted:
            for (std::string line : received_lines()) {
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                commands.push_back(line);
            }
            break;
        case Kind::pyftpdlib:
            // "127.0.0.1:40000-[bob] <- STOR f"
            for (const std::string& line : lines_of(log_text())) {
                std::size_t at = line.find("] <- ");
                // Takes everything after the marker, 5 characters long, which is the command with
                // its arguments.
                if (at != std::string::npos) commands.push_back(line.substr(at + 5));
            }
            break;
        case Kind::vsftpd: {
            // ... FTP command: Client "127.0.0.1", "STOR f"
            const std::string marker = "FTP command: Client \"";
            for (const std::string& line : lines_of(log_text())) {
                std::size_t at = line.find(marker);
                if (at == std::string::npos) continue;
                std::size_t open = line.find(", \"", at + marker.size());
                if (open == std::string::npos || line.back() != '"') continue;
                commands.push_back(line.substr(open + 3, line.size() - open - 4));
            }
            break;
        }
    }
    return commands;
}

}  // namespace vask::test
