#pragma once
// Opens a TCP port on the home router and keeps it open: PCP first, then
// NAT-PMP, then UPnP-IGD, the whole attempt bounded at 6 seconds.
//
// - PCP MAP (pcp_client.h) and NAT-PMP (natpmp_client.h) go to the default
//   gateway's UDP port 5351 under the loop: sends at 0 and 1 s, giving up at
//   2 s; a router that answers "unsupported version" moves the attempt on at
//   once, and so does an ICMP "port unreachable".
// - UPnP-IGD's library calls block (upnp_calls.h): they run on one worker
//   thread whose results come back to the loop. Its discovery waits 2 s for
//   answers and starts with the attempt, beside PCP, so that its answer is
//   there when NAT-PMP gives up; AddPortMapping follows only then. A router
//   that keeps only permanent mappings (error 725) gets a permanent one.
// - A router's error result ends the attempt as refused: the next protocol
//   would ask the same router.
//
// The mapping asked for: the port given, the same port outside, a lifetime of
// 2 hours, renewed at half the lifetime the router granted. Unmap deletes it
// (PCP's delete carries the request's nonce); a mapping under way is
// abandoned, and one the router makes afterwards is deleted as soon as its
// answer comes. One operation runs at a time: a Map that follows an Unmap
// waits for the delete to end.
//
// It knows the loop and a report sink, never the window.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chat/natpmp_client.h"
#include "chat/pcp_client.h"
#include "chat/upnp_calls.h"
#include "desktop/blocking_worker.h"

namespace vask {

enum class MapProtocol { pcp, natpmp, upnp };
// "PCP", "NAT-PMP", "UPnP-IGD".
const char* protocol_name(MapProtocol protocol);

// The state of the mapping, as the window shows it.
struct PortMapping {
    enum class State {
        off,        // nothing asked for, or deleted
        asking,     // the first attempt is under way
        held,       // the router forwards external_port to internal_port
        no_answer,  // no router answered within the bound
        refused,    // a router refused: `reason`
    };
    State state = State::off;
    MapProtocol protocol = MapProtocol::pcp;
    int internal_port = 0;
    int external_port = 0;
    std::string external_address;  // the router's outside address, dotted; "" when it did not say
    bool permanent = false;        // UPnP with no lifetime: removed only by our delete
    std::uint32_t lifetime = 0;    // seconds, as granted
    std::string reason;
    // From Map to the outcome of its first attempt.
    std::chrono::steady_clock::duration took{};
};

class PortMapReports {
public:
    virtual ~PortMapReports() = default;
    // After every outcome: held (also a renewal that changed it), no_answer,
    // refused, and off once a mapping was deleted or the asking abandoned.
    virtual void port_mapping_changed(const PortMapping& mapping) = 0;
};

struct PortMapperOptions {
    // The router to ask: "" the default gateway of the routing table (read at
    // each attempt); tests give a loopback address, or a text that is no
    // address for no router at all.
    std::string gateway;
    int server_port = kPcpPort;
    // Which protocols are tried, in this order (tests take one at a time).
    std::vector<MapProtocol> order{MapProtocol::pcp, MapProtocol::natpmp, MapProtocol::upnp};
    // UPnP's blocking calls; null: libminiupnpc.
    std::shared_ptr<UpnpCalls> upnp;
    std::uint32_t lifetime = 7200;
    int try_ms = 1000;  // PCP and NAT-PMP send at 0 and try_ms and give up at twice it
    int discovery_ms = 2000;
    int total_ms = 6000;
    int delete_wait_ms = 2000;  // the longest UnmapAndWait waits
    int shortest_renewal_ms = 10'000;  // however short the lifetime granted
};

class PortMapper {
public:
    PortMapper(EventLoop& loop, PortMapReports& reports);
    ~PortMapper();  // nothing more is sent: a mapping held stays until its lifetime ends
    PortMapper(const PortMapper&) = delete;
    PortMapper& operator=(const PortMapper&) = delete;

    PortMapperOptions options;

    // Asks for the mapping of TCP port (1 to 65535) at once; a mapping of it
    // held or asked for already stays as it is.
    void Map(int port);
    // Deletes the mapping (without waiting) or abandons the asking.
    void Unmap();
    // Unmap, then waits through the loop (other events run) until the router
    // has answered the delete, at most options.delete_wait_ms.
    void UnmapAndWait();

    const PortMapping& mapping() const { return mapping_; }
    // Nothing under way: no attempt, renewal or delete.
    bool idle() const { return phase_ == Phase::idle; }

private:
    enum class Phase { idle, asking, renewing, deleting };

    void reconcile();
    void start_attempt(bool renewal);
    void next_step();
    void step_pcp();
    void step_natpmp();
    void natpmp_map();
    void step_upnp();
    void upnp_add();
    void start_discovery();
    void late_add(int code, const UpnpGateway& gateway, int port);
    void attempt_over();
    void held(PortMapping outcome);
    void fail(PortMapping::State state, const std::string& reason);
    void start_delete();
    void delete_done();
    void schedule_renewal();
    void abandon_attempt();
    void report();
    void clear_timer(EventLoop::Id& timer);
    UdpExchangeLimits udp_limits() const;
    std::shared_ptr<UpnpCalls> upnp_calls();

    EventLoop& loop_;
    PortMapReports& reports_;
    PcpClient pcp_;
    NatPmpClient natpmp_;
    BlockingWorker worker_;
    std::shared_ptr<UpnpCalls> upnp_;

    PortMapping mapping_;
    Phase phase_ = Phase::idle;
    int want_port_ = 0;  // what the caller wants mapped; 0 nothing
    std::chrono::steady_clock::time_point asked_at_{};

    // The attempt under way (or the renewal, or the delete).
    std::uint64_t serial_ = 0;  // moves on whenever one ends or is abandoned
    bool renewal_ = false;
    int in_flight_port_ = 0;
    std::vector<MapProtocol> steps_;
    std::size_t step_ = 0;  // the next of steps_
    std::string gateway_;  // dotted, "" none
    PcpMapRequest pcp_request_;
    bool new_nonce_ = true;  // the next attempt is for a new mapping
    std::uint32_t natpmp_address_ = 0;
    // UPnP: the gateway found (kept for renewals and the delete) and the
    // discovery's state in this attempt.
    UpnpGateway upnp_gateway_;
    bool discovery_done_ = false;
    bool waiting_for_discovery_ = false;
    BlockingWorker::Id discovery_call_ = 0;
    BlockingWorker::Id add_call_ = 0;
    BlockingWorker::Id delete_call_ = 0;
    // AddPortMapping calls, and the deletes of mappings made too late, whose
    // answer has not come yet.
    int upnp_calls_out_ = 0;
    EventLoop::Id deadline_ = 0;
    EventLoop::Id renew_timer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vask
