/*
 * Runs the scripted web server, a Python script, as a child on port 80 of a fresh loopback
 * address. The constructor joins each connection's JSON actions into one script file. It then
 * starts the child on up to three new addresses until one listens. The child's log file is the
 * only channel back: connections counts its CONNECT lines, and received polls for an END line and
 * unescapes it.
 */
#include "scripted_http_server.h"  // next to this file: the benchmarks build it in too

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ftp_server.h"
#include "temp_dir.h"

namespace vask::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kPort = 80;
constexpr int kStartLimitMs = 10'000;

fs::path script_path() { return fs::path(__FILE__).parent_path() / "scripted_http_server.py"; }

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string unescape(std::string_view text) {
    std::string raw;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            raw += text[i];
            continue;
        }
        const char next = text[++i];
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

namespace http_script {
std::string request() { return "[\"request\"]"; }
std::string send(std::string_view raw) { return "[\"send\", " + json_bytes(raw) + "]"; }
std::string send_bytewise(std::string_view raw) { return "[\"send_bytewise\", " + json_bytes(raw) + "]"; }
std::string flood(std::string_view raw) { return "[\"flood\", " + json_bytes(raw) + "]"; }
// std::to_string prints six decimals, so 0.25 becomes 0.250000, which JSON reads as a number.
std::string sleep(double seconds) { return "[\"sleep\", " + std::to_string(seconds) + "]"; }
std::string reset() { return "[\"reset\"]"; }
std::string hold() { return "[\"hold\"]"; }
}  // namespace http_script

bool ScriptedHttpServer::available() { return ::access(kPython, X_OK) == 0 && ::geteuid() == 0; }

ScriptedHttpServer::ScriptedHttpServer(const std::vector<Actions>& connections) {
    work_ = make_temp_dir("vask-http-server");
    log_ = work_ / "server.log";
    // Two connections of one action each give {"connections": [[A], [B]]}. Actions are pasted in
    // as they are, so each must already be JSON.
    std::string json = "{\"connections\": [";
    for (std::size_t i = 0; i < connections.size(); ++i) {
        json += i ? ", [" : "[";
        for (std::size_t j = 0; j < connections[i].size(); ++j) json += (j ? ", " : "") + connections[i][j];
        json += "]";
    }
    json += "]}";
    std::ofstream(work_ / "script.json", std::ios::binary) << json;

    const fs::path output = work_ / "output.log";
    std::string failure;
    // Each attempt uses a new loopback address. Only the last attempt's output ends up in the
    // exception.
    for (int attempt = 0; attempt < 3; ++attempt) {
        address_ = fresh_loopback_address(kPort);
        ChildOptions options;
        options.output_file = output.string();
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{kPython, script_path().string(), "--address", address_, "--port",
                                     std::to_string(kPort), "--script", (work_ / "script.json").string(),
                                     "--log", log_.string()},
            options);
        if (process_->wait_for_port(address_, kPort, ChildProcess::Protocol::tcp, kStartLimitMs)) return;
        failure = read_text(output);
        // Reaps the failed child before the next attempt replaces process_.
        stop();
    }
    std::error_code ignored;
    // The folder is removed here because no destructor runs for an object whose constructor
    // throws.
    fs::remove_all(work_, ignored);
    throw std::runtime_error("scripted web server did not start: " + failure);
}

ScriptedHttpServer::~ScriptedHttpServer() {
    stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

void ScriptedHttpServer::stop() {
    if (process_) process_->stop();
    process_.reset();
}

int ScriptedHttpServer::connections() const {
    std::istringstream log(read_text(log_));
    int count = 0;
    for (std::string line; std::getline(log, line);)
        if (line.rfind("CONNECT ", 0) == 0) ++count;
    return count;
}

std::optional<std::string> ScriptedHttpServer::received(int connection, int limit_ms) const {
    // The trailing space keeps connection 1 from matching the line of connection 10.
    const std::string prefix = "END " + std::to_string(connection) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // Rereads the whole log every 20 ms until a matching END line appears or the deadline passes.
    // A limit of 0 still checks the log once.
    for (;;) {
        std::istringstream log(read_text(log_));
        for (std::string line; std::getline(log, line);)
            if (line.rfind(prefix, 0) == 0) return unescape(std::string_view(line).substr(prefix.size()));
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace vask::test
