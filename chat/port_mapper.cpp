/*
 * Keeps one TCP port mapped on the router, running at most one operation at a time: an attempt, a
 * renewal or a delete, tracked by phase_. Map and Unmap only record want_port_ (and may abandon an
 * attempt); reconcile then starts an attempt or a delete when nothing is under way. An attempt
 * walks steps_ through next_step, one protocol at a time. Each asynchronous answer carries the
 * serial_ captured at its start and is dropped once serial_ has moved on. held, fail and
 * attempt_over end an attempt and report through PortMapReports; held also arms the renewal timer.
 * UPnP's blocking calls run on worker_, and their continuations come back on the loop.
 */
#include "chat/port_mapper.h"

#include <algorithm>

#include "net/default_gateway.h"
#include "net/host_address.h"
#include "net/random_bytes.h"
#include "net/resolve.h"

namespace vask {

namespace {

using Clock = std::chrono::steady_clock;

// Caps the UPnP lease asked for and the lifetime used to time renewals.
constexpr std::uint32_t kLongestLifetime = 86'400;  // seconds: longer grants are renewed at least daily

// An address of 0 stands for "not known" and becomes "".
std::string dotted_or_empty(std::uint32_t address) { return address ? net::format_dotted(address) : ""; }

}  // namespace

const char* protocol_name(MapProtocol protocol) {
    switch (protocol) {
        case MapProtocol::pcp:
            return "PCP";
        case MapProtocol::natpmp:
            return "NAT-PMP";
        case MapProtocol::upnp:
            return "UPnP-IGD";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

PortMapper::PortMapper(EventLoop& loop, PortMapReports& reports)
    : loop_(loop), reports_(reports), pcp_(loop), natpmp_(loop), worker_(loop) {}

// Clearing the shared flag lets a wait still running in UnmapAndWait end without touching this
// object.
PortMapper::~PortMapper() {
    *alive_ = false;
    clear_timer(deadline_);
    clear_timer(renew_timer_);
}

// A test's calls in options.upnp win. Otherwise the library calls are made on first use and kept,
// and each worker job holds its own shared_ptr to them.
std::shared_ptr<UpnpCalls> PortMapper::upnp_calls() {
    if (options.upnp) return options.upnp;
    if (!upnp_) upnp_ = library_upnp_calls();
    return upnp_;
}

// Two sends per exchange; try_ms is raised to at least 1.
UdpExchangeLimits PortMapper::udp_limits() const { return {2, std::max(options.try_ms, 1), 0}; }

// An id of 0 means no timer, so clearing twice is harmless.
void PortMapper::clear_timer(EventLoop::Id& timer) {
    if (timer) loop_.stop_timer(timer);
    timer = 0;
}

void PortMapper::report() { reports_.port_mapping_changed(mapping_); }

// --- what the caller wants ---

void PortMapper::Map(int port) {
    // Out-of-range ports are ignored without a report.
    if (port < 1 || port > 65535) return;
    if (want_port_ == port && phase_ != Phase::idle) return;  // under way already
    // Only an attempt for another port is abandoned. During a renewal or a delete, reconcile below
    // returns at once because the phase is not idle.
    const bool asking_another = phase_ == Phase::asking && want_port_ != port;
    want_port_ = port;
    if (asking_another) abandon_attempt();
    reconcile();
}

void PortMapper::Unmap() {
    want_port_ = 0;
    if (phase_ == Phase::asking || phase_ == Phase::renewing) {
        const bool was_held = mapping_.state == PortMapping::State::held;
        // step_ is advanced when a step is dispatched, so steps_[step_ - 1] is the protocol being
        // asked now. PCP is assumed when no step has started.
        const MapProtocol step = steps_.empty() || step_ == 0 ? MapProtocol::pcp : steps_[step_ - 1];
        // A UPnP add is left out because its late answer reaches late_add, which deletes the
        // mapping itself.
        const bool router_asked = phase_ == Phase::asking && step != MapProtocol::upnp &&
                                  (pcp_.running() || natpmp_.running());
        abandon_attempt();
        if (!was_held && router_asked) {
            // The router may have made the mapping just now: delete it all the same.
            mapping_.protocol = step;
            // Marking the abandoned request as held, without a report, makes reconcile below see a
            // held mapping whose port differs from want_port_ (0). reconcile then sends a delete
            // with this protocol; for PCP the delete reuses pcp_request_'s nonce.
            mapping_.internal_port = mapping_.external_port = in_flight_port_;
            mapping_.state = PortMapping::State::held;
        } else if (!was_held) {
            mapping_ = PortMapping();
            // The next attempt picks a fresh PCP nonce.
            new_nonce_ = true;
            report();
        }
    } else if (phase_ == Phase::idle && (mapping_.state == PortMapping::State::no_answer ||
                                         mapping_.state == PortMapping::State::refused)) {
        mapping_ = PortMapping();
        new_nonce_ = true;
        report();
    }
    reconcile();
}

void PortMapper::UnmapAndWait() {
    Unmap();
    // The flag is copied so the predicate can still read it if this object is destroyed while the
    // loop runs other events. The predicate also waits for UPnP calls still out, including deletes
    // of late mappings. The wait is capped at delete_wait_ms, or 0 if that is negative.
    std::shared_ptr<bool> alive = alive_;
    loop_.wait_until([&] { return !*alive || (phase_ == Phase::idle && upnp_calls_out_ == 0); },
                     std::max(options.delete_wait_ms, 0));
}

// A held mapping on another port is deleted first, and delete_done calls back here to map the new
// one. Example: port 5000 is held and Map(6000) is called; the delete of 5000 ends in off, then an
// attempt for 6000 starts.
void PortMapper::reconcile() {
    if (phase_ != Phase::idle) return;
    const bool held = mapping_.state == PortMapping::State::held;
    if (held && mapping_.internal_port != want_port_)
        start_delete();
    else if (!held && want_port_)
        start_attempt(false);
}

// --- asking ---

void PortMapper::start_attempt(bool renewal) {
    // Moving the serial on drops any answer still due from an earlier operation.
    ++serial_;
    renewal_ = renewal;
    phase_ = renewal ? Phase::renewing : Phase::asking;
    in_flight_port_ = want_port_;
    // A renewal asks only the protocol that holds the mapping; a fresh attempt tries the whole
    // configured order.
    steps_ = renewal ? std::vector<MapProtocol>{mapping_.protocol} : options.order;
    step_ = 0;
    std::uint32_t gateway = 0;
    // The gateway is read again at every attempt. An option text that does not parse leaves 0,
    // hence "", and the PCP and NAT-PMP steps are then skipped.
    if (options.gateway.empty())
        gateway = net::default_gateway();
    else
        net::parse_dotted(options.gateway, gateway);
    gateway_ = dotted_or_empty(gateway);
    if (!renewal) {
        asked_at_ = Clock::now();
        // A new nonce for a new mapping; asking afresh after a failed renewal
        // keeps it, since the router may still hold the mapping under it.
        if (new_nonce_ || pcp_request_.internal_port != want_port_) {
            net::random_bytes(pcp_request_.nonce.data(), pcp_request_.nonce.size());
            new_nonce_ = false;
        }
        natpmp_address_ = 0;
        // The mapping goes to asking here without a report; the first report comes with the
        // outcome.
        mapping_ = PortMapping();
        mapping_.state = PortMapping::State::asking;
        mapping_.internal_port = want_port_;
        discovery_done_ = false;
        // Discovery runs beside the first steps so its answer can be ready when UPnP's turn comes.
        // A renewal reuses upnp_gateway_ instead.
        if (std::find(steps_.begin(), steps_.end(), MapProtocol::upnp) != steps_.end()) start_discovery();
    }
    clear_timer(deadline_);
    const std::uint64_t serial = serial_;
    // One deadline covers every step of the attempt; the serial check ignores it once the attempt
    // has ended.
    deadline_ = loop_.start_timer(std::max(options.total_ms, 1), [this, serial] {
        if (serial == serial_) attempt_over();
    });
    next_step();
}

void PortMapper::next_step() {
    // Running out of protocols ends as no_answer. For a renewal, fail starts afresh instead.
    if (step_ >= steps_.size()) return fail(PortMapping::State::no_answer, "");
    switch (steps_[step_++]) {
        case MapProtocol::pcp:
            return step_pcp();
        case MapProtocol::natpmp:
            return step_natpmp();
        case MapProtocol::upnp:
            return step_upnp();
    }
}

void PortMapper::step_pcp() {
    if (gateway_.empty()) return next_step();
    std::uint32_t gateway = 0;
    net::parse_dotted(gateway_, gateway);
    PcpMapRequest& request = pcp_request_;
    // The client address PCP carries is the local address that routes toward the gateway.
    request.client_address = source_address_toward(gateway);
    request.internal_port = std::uint16_t(in_flight_port_);
    // A renewal asks for the outside port already granted, not the inside one.
    request.suggested_external_port = std::uint16_t(renewal_ ? mapping_.external_port : in_flight_port_);
    request.lifetime = options.lifetime;
    const std::uint64_t serial = serial_;
    pcp_.request(gateway_, options.server_port, request, udp_limits(), [this, serial](const PcpOutcome& o) {
        if (serial != serial_) return;
        // Silence moves on to the next protocol.
        if (!o.answered) return next_step();
        switch (o.answer.verdict) {
            case PcpMapAnswer::Verdict::mapped: {
                PortMapping m;
                m.protocol = MapProtocol::pcp;
                m.external_port = o.answer.external_port;
                m.external_address = dotted_or_empty(o.answer.external_address);
                m.lifetime = o.answer.lifetime;
                return held(m);
            }
            case PcpMapAnswer::Verdict::refused:
                // Only "unsupported opcode" moves on; any other refusal ends the attempt, since
                // the next protocol would ask the same router.
                if (o.answer.result == kPcpUnsuppOpcode) return next_step();
                return fail(PortMapping::State::refused, "PCP " + o.answer.reason);
            default:
                return next_step();
        }
    });
}

void PortMapper::step_natpmp() {
    if (gateway_.empty()) return next_step();
    // A renewal skips the address request and keeps the outside address already stored (see the
    // renewal branch of the mapping answer).
    if (renewal_) return natpmp_map();
    const std::uint64_t serial = serial_;
    natpmp_.request_address(gateway_, options.server_port, udp_limits(), [this, serial](const NatPmpOutcome& o) {
        if (serial != serial_) return;
        if (!o.answered || o.answer.verdict == NatPmpAnswer::Verdict::unsupported) return next_step();
        // A router without an outside address yet may still map: go on.
        natpmp_address_ = o.answer.external_address;
        natpmp_map();
    });
}

void PortMapper::natpmp_map() {
    const std::uint64_t serial = serial_;
    const auto external = std::uint16_t(renewal_ ? mapping_.external_port : in_flight_port_);
    natpmp_.request_mapping(
        gateway_, options.server_port, std::uint16_t(in_flight_port_), external, options.lifetime, udp_limits(),
        [this, serial](const NatPmpOutcome& o) {
            if (serial != serial_) return;
            if (!o.answered || o.answer.verdict == NatPmpAnswer::Verdict::unsupported) return next_step();
            if (o.answer.verdict == NatPmpAnswer::Verdict::refused)
                return fail(PortMapping::State::refused, "NAT-PMP " + o.answer.reason);
            PortMapping m;
            m.protocol = MapProtocol::natpmp;
            m.external_port = o.answer.external_port;
            m.external_address =
                renewal_ ? mapping_.external_address : dotted_or_empty(natpmp_address_);
            m.lifetime = o.answer.lifetime;
            held(m);
        });
}

void PortMapper::start_discovery() {
    // A discovery left from an earlier attempt is cancelled before a new one starts.
    if (discovery_call_) worker_.cancel(discovery_call_);
    auto calls = upnp_calls();
    const int delay = std::max(options.discovery_ms, 1);
    const std::uint64_t serial = serial_;
    // discover blocks on the worker thread. The returned continuation runs on the loop, where the
    // member state is touched.
    discovery_call_ = worker_.run([this, calls, delay, serial]() -> BlockingWorker::Continuation {
        UpnpGateway found = calls->discover(delay);
        return [this, serial, found] {
            // A discovery finishing after the attempt ended, including after a held outcome, is
            // dropped.
            if (serial != serial_) return;
            discovery_call_ = 0;
            upnp_gateway_ = found;
            discovery_done_ = true;
            // step_upnp reached this point before the answer and is resumed now; the attempt's
            // deadline kept running meanwhile.
            if (waiting_for_discovery_) {
                waiting_for_discovery_ = false;
                step_upnp();
            }
        };
    });
}

void PortMapper::step_upnp() {
    // Renewals use the gateway found when the mapping was first made.
    if (renewal_) return upnp_add();
    if (!discovery_done_) {
        // Returns without moving on; the discovery's continuation calls step_upnp again.
        waiting_for_discovery_ = true;
        return;
    }
    if (!upnp_gateway_.usable()) return next_step();
    upnp_add();
}

void PortMapper::upnp_add() {
    auto calls = upnp_calls();
    const UpnpGateway gateway = upnp_gateway_;
    const int port = in_flight_port_;
    // Example: the default lifetime of 7200 s gives a lease of 7200; 100000 s would be capped to
    // 86400.
    const int lease = int(std::min<std::uint32_t>(options.lifetime, kLongestLifetime));
    // A renewal of a permanent mapping asks for a permanent one again, with lease 0.
    const bool permanent_before = renewal_ && mapping_.permanent;
    const std::uint64_t serial = serial_;
    ++upnp_calls_out_;  // counted until its answer is dealt with, late or not
    add_call_ = worker_.run([this, calls, gateway, port, lease, permanent_before,
                             serial]() -> BlockingWorker::Continuation {
        bool permanent = permanent_before;
        int code = calls->add_port_mapping(gateway, port, port, permanent ? 0 : lease);
        // A router that takes only permanent leases is asked once more with lease 0, and the
        // mapping is then marked permanent.
        if (code == kUpnpOnlyPermanentLeases && !permanent) {
            permanent = true;
            code = calls->add_port_mapping(gateway, port, port, 0);
        }
        return [this, serial, code, permanent, gateway, port, lease] {
            --upnp_calls_out_;
            // An answer for an abandoned attempt still matters: the router may now hold a mapping
            // nobody is tracking.
            if (serial != serial_) return late_add(code, gateway, port);
            add_call_ = 0;
            if (code != 0) return fail(PortMapping::State::refused, "UPnP " + upnp_error_text(code));
            PortMapping m;
            m.protocol = MapProtocol::upnp;
            m.external_port = port;
            m.external_address = gateway.external_address;
            m.permanent = permanent;
            // A lifetime of 0 with permanent set keeps schedule_renewal from arming a timer.
            m.lifetime = permanent ? 0 : std::uint32_t(lease);
            held(m);
        };
    });
}

// An AddPortMapping answered after its attempt was abandoned (its time was
// up, or the mapping was no longer wanted).
void PortMapper::late_add(int code, const UpnpGateway& gateway, int port) {
    // A failed late add left nothing on the router to undo.
    if (code != 0) return;
    // Example: the attempt timed out as no_answer, the caller still wants this port, and the add
    // then succeeds. The mapping is adopted as held instead of being deleted.
    const bool wanted = want_port_ == port && phase_ == Phase::idle &&
                        mapping_.state != PortMapping::State::held;
    if (wanted) {
        upnp_gateway_ = gateway;
        PortMapping m;
        m.protocol = MapProtocol::upnp;
        m.external_port = port;
        m.external_address = gateway.external_address;
        m.lifetime = std::min<std::uint32_t>(options.lifetime, kLongestLifetime);
        return held(m);
    }
    // The same mapping may already be held through a later attempt on UPnP; deleting it would undo
    // that.
    if (mapping_.state == PortMapping::State::held && mapping_.protocol == MapProtocol::upnp &&
        mapping_.external_port == port)
        return;  // the mapping held is this one
    auto calls = upnp_calls();
    // Counted so that UnmapAndWait also waits for this delete.
    ++upnp_calls_out_;
    worker_.run([this, calls, gateway, port]() -> BlockingWorker::Continuation {
        calls->delete_port_mapping(gateway, port);
        return [this] { --upnp_calls_out_; };
    });
}

void PortMapper::attempt_over() {
    const bool renewal = renewal_;
    abandon_attempt();
    // A renewal that runs out of time asks afresh over every protocol, which reports only once it
    // ends.
    if (renewal) return start_attempt(false);
    mapping_.state = PortMapping::State::no_answer;
    mapping_.reason.clear();
    mapping_.took = Clock::now() - asked_at_;
    report();
}

void PortMapper::abandon_attempt() {
    // Moving the serial on makes every pending callback of the attempt a no-op. The UPnP add is
    // not cancelled; its continuation sees the old serial and goes to late_add.
    ++serial_;
    pcp_.cancel();
    natpmp_.cancel();
    if (discovery_call_) worker_.cancel(discovery_call_);
    discovery_call_ = 0;
    add_call_ = 0;  // its answer comes to late_add
    waiting_for_discovery_ = false;
    clear_timer(deadline_);
    phase_ = Phase::idle;
}

void PortMapper::held(PortMapping outcome) {
    const bool renewal = renewal_;
    if (discovery_call_) worker_.cancel(discovery_call_);
    discovery_call_ = 0;
    clear_timer(deadline_);
    ++serial_;
    phase_ = Phase::idle;
    outcome.state = PortMapping::State::held;
    outcome.internal_port = in_flight_port_;
    // A renewal keeps the time its first attempt took.
    outcome.took = renewal ? mapping_.took : Clock::now() - asked_at_;
    // A change of lifetime alone is not reported. The renewal timer is rearmed either way.
    const bool changed = mapping_.state != PortMapping::State::held ||
                         outcome.external_port != mapping_.external_port ||
                         outcome.external_address != mapping_.external_address ||
                         outcome.permanent != mapping_.permanent;
    mapping_ = outcome;
    schedule_renewal();
    if (changed) report();
}

void PortMapper::fail(PortMapping::State state, const std::string& reason) {
    const bool renewal = renewal_;
    abandon_attempt();
    // A renewal that fails asks afresh, from the first protocol.
    if (renewal) return start_attempt(false);
    mapping_.state = state;
    mapping_.reason = reason;
    mapping_.took = Clock::now() - asked_at_;
    report();
}

void PortMapper::schedule_renewal() {
    clear_timer(renew_timer_);
    if (mapping_.permanent) return;
    const std::uint32_t lifetime = std::min(mapping_.lifetime, kLongestLifetime);
    // Renewal comes at half the granted lifetime, in milliseconds, with a floor of
    // shortest_renewal_ms. Example: 7200 s gives 3,600,000 ms (one hour); 10 s gives 5000 ms,
    // which is raised to 10,000. The daily cap keeps lifetime times 500 within int.
    const int interval = std::max(int(lifetime) * 500, std::max(options.shortest_renewal_ms, 1));
    renew_timer_ = loop_.start_timer(interval, [this] {
        // Busy or not held: returns with the timer still set.
        if (phase_ != Phase::idle || mapping_.state != PortMapping::State::held) return;  // next tick
        // The timer is cleared before renewing; held arms it again for the new lifetime.
        clear_timer(renew_timer_);
        start_attempt(true);
    });
}

// --- deleting ---

void PortMapper::start_delete() {
    ++serial_;
    phase_ = Phase::deleting;
    clear_timer(renew_timer_);
    const std::uint64_t serial = serial_;
    // The deadline and the router's answer share this callback. delete_done moves the serial on,
    // so only the first of them runs it.
    auto done = [this, serial] {
        if (serial == serial_) delete_done();
    };
    clear_timer(deadline_);
    deadline_ = loop_.start_timer(std::max(options.delete_wait_ms, 1), done);
    const int port = mapping_.internal_port;
    switch (mapping_.protocol) {
        case MapProtocol::pcp: {
            // A PCP delete is the original request with lifetime 0, which needs the original
            // nonce.
            PcpMapRequest request = pcp_request_;  // the same nonce
            request.lifetime = 0;
            request.internal_port = std::uint16_t(port);
            request.suggested_external_port = std::uint16_t(mapping_.external_port);
            pcp_.request(gateway_, options.server_port, request, udp_limits(), [done](const PcpOutcome&) { done(); });
            return;
        }
        case MapProtocol::natpmp:
            // NAT-PMP deletes with outside port 0 and lifetime 0.
            natpmp_.request_mapping(gateway_, options.server_port, std::uint16_t(port), 0, 0, udp_limits(),
                                    [done](const NatPmpOutcome&) { done(); });
            return;
        case MapProtocol::upnp: {
            auto calls = upnp_calls();
            const UpnpGateway gateway = upnp_gateway_;
            const int external = mapping_.external_port;
            // UPnP deletes by outside port on the gateway kept from the mapping's attempt. As with
            // the other protocols, any outcome counts as done.
            delete_call_ = worker_.run([calls, gateway, external, done]() -> BlockingWorker::Continuation {
                calls->delete_port_mapping(gateway, external);
                return done;
            });
            return;
        }
    }
}

void PortMapper::delete_done() {
    clear_timer(deadline_);
    pcp_.cancel();
    natpmp_.cancel();
    if (delete_call_) worker_.cancel(delete_call_);
    delete_call_ = 0;
    ++serial_;
    phase_ = Phase::idle;
    // Back to off whatever the router answered, or if it never answered. The next mapping gets a
    // new nonce.
    mapping_ = PortMapping();
    new_nonce_ = true;
    report();
    // Maps a port wanted meanwhile, such as one a Map called during the delete asked for.
    reconcile();
}

}  // namespace vask
