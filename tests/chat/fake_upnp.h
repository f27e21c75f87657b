#pragma once
// A UPnP router of the test's own in place of libminiupnpc: what discovery
// finds, how long each call takes, and what AddPortMapping answers. Its
// calls run on the port mapper's worker thread; the test reads what was
// asked through calls().
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chat/upnp_calls.h"

namespace vask::test {

class FakeUpnp : public UpnpCalls {
public:
    // Set before the mapper runs.
    UpnpGateway gateway;                  // what discovery finds
    int discover_ms = 0, add_ms = 0;      // how long the calls block
    std::vector<int> add_answers;         // AddPortMapping's codes in turn; 0 once they run out

    static UpnpGateway router(const std::string& external_address = "203.0.113.1") {
        UpnpGateway g;
        g.found = UpnpGateway::Found::connected;
        g.control_url = "http://10.77.0.1:5000/ctl/IPConn";
        g.service_type = "urn:schemas-upnp-org:service:WANIPConnection:1";
        g.lan_address = "10.77.0.2";
        g.external_address = external_address;
        return g;
    }

    UpnpGateway discover(int delay_ms) override {
        note("discover " + std::to_string(delay_ms));
        std::this_thread::sleep_for(std::chrono::milliseconds(discover_ms));
        return gateway;
    }
    int add_port_mapping(const UpnpGateway& g, int external_port, int internal_port, int lease) override {
        int answer = 0;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back("add " + g.lan_address + " " + std::to_string(external_port) + " " +
                             std::to_string(internal_port) + " " + std::to_string(lease));
            if (adds_ < add_answers.size()) answer = add_answers[adds_];
            ++adds_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(add_ms));
        return answer;
    }
    int delete_port_mapping(const UpnpGateway&, int external_port) override {
        note("delete " + std::to_string(external_port));
        return 0;
    }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void note(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::size_t adds_ = 0;
};

}  // namespace vask::test
