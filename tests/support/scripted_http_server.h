#pragma once
// The scripted web server of scripted_http_server.py, as a child process on
// port 80 of a loopback address of its own, stopped by its process id. Each
// connection follows its script (see the .py file), built up in C++:
//
//   ScriptedHttpServer server({{http_script::request(), http_script::send("HTTP/1.0 200 OK\r\n\r\n...")}});
//
// No dependency on GoogleTest: failures to start throw std::runtime_error.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

namespace vask::test {

class ScriptedHttpServer {
public:
    using Actions = std::vector<std::string>;  // each a JSON array

    static bool available();

    // One list of actions per connection; the last one stands for all later.
    explicit ScriptedHttpServer(const std::vector<Actions>& connections);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    const std::string& address() const { return address_; }
    std::string url(const std::string& path) const { return "http://" + address_ + path; }
    void stop();

    // Connections taken so far.
    int connections() const;
    // Every byte received on connection n (from 0), once it has ended; none
    // when it has not ended within the limit.
    std::optional<std::string> received(int connection, int limit_ms = 5000) const;

private:
    std::filesystem::path work_;
    std::filesystem::path log_;
    std::string address_;
    std::unique_ptr<ChildProcess> process_;
};

// The actions of a connection's script.
namespace http_script {
std::string request();
std::string send(std::string_view raw);
std::string send_bytewise(std::string_view raw);
std::string flood(std::string_view raw);
std::string sleep(double seconds);
std::string reset();
std::string hold();
}  // namespace http_script

}  // namespace vask::test
