#pragma once
// Host names to IPv4 addresses without freezing the window.
//
// A dotted address and a name found in the hosts file given are answered at
// once. Any other name goes to the system resolver (getaddrinfo), which can
// only block: a worker thread makes that call and wakes the loop through a
// descriptor the loop watches (an eventfd), sharing nothing else with it.
// The caller waits through the loop like any other wait, so timers, clicks
// and sockets keep running, and gives up at its own time limit; a worker
// still stuck in the resolver then finishes on its own and its answer is
// dropped. A lookup of a name that is already being looked up joins the
// running one instead of starting another thread, so a stalled resolver
// costs one thread per name, however often the name is asked for.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/event_loop.h"

namespace vask::net {

struct LookupResult {
    // 0, or an errno value: EINVAL for an empty text, EHOSTUNREACH for a name
    // that does not exist, EAGAIN when the resolver could not answer now,
    // ETIMEDOUT when the caller's time limit passed first.
    int error = 0;
    std::uint32_t address = 0;  // network byte order, when error is 0
    std::string message;        // what went wrong, for the user ("" on success)
};

// A bound for waits whose caller has no time limit of its own.
inline constexpr int kDefaultLookupLimitMs = 30'000;

// One lookup at a time, finished on the loop.
class NameLookup {
public:
    using Done = std::function<void(const LookupResult&)>;

    explicit NameLookup(EventLoop& loop);
    ~NameLookup();  // abandons a running lookup: its done never runs
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    // Starts looking host up (a running lookup of this object is abandoned).
    // done runs once, from the loop, never inside start: with the address,
    // the resolver's failure, or ETIMEDOUT after time_limit_ms (0 or less:
    // kDefaultLookupLimitMs).
    void start(const std::string& host, const std::string& hosts_file, int time_limit_ms, Done done);
    // Abandons a running lookup; its done does not run.
    void cancel();
    bool running() const;

private:
    struct State;
    EventLoop& loop_;
    std::shared_ptr<State> state_;
};

// Looks host up and waits for the answer through the loop (other events run
// meanwhile), at most time_limit_ms (0 or less: kDefaultLookupLimitMs). A
// dotted address or a hosts-file name is answered without running the loop.
// The wait also ends, with ECANCELED, as soon as `abandon` holds (its caller
// was closed or destroyed by a handler run meanwhile).
LookupResult resolve_host(EventLoop& loop, const std::string& host, const std::string& hosts_file,
                          int time_limit_ms, const std::function<bool()>& abandon = nullptr);

// The blocking lookup the workers make: getaddrinfo, IPv4 only. Tests put a
// lookup of their own in its place (one that stalls, or answers from a
// table); the replacement runs on worker threads. Returns the previous one.
using SystemLookup = LookupResult (*)(const std::string& host);
LookupResult system_lookup_ipv4(const std::string& host);
SystemLookup replace_system_lookup(SystemLookup lookup);

}  // namespace vask::net
