/*
 * Answers host names for the loop either at once (a dotted address or a hosts-file name) or
 * through a detached worker thread that makes the blocking system lookup. Workers and waiters meet
 * in a process-wide registry keyed by host name, so a second lookup of a name that is still
 * running adds its waker to the same Job instead of starting a thread. When its lookup returns,
 * the worker stores the result, removes the job and wakes every waker it collected. NameLookup
 * ties one job to the loop through a watch on its waker's descriptor and a timer; whichever ends
 * the lookup first calls finish, and a serial number makes callbacks of a cancelled or replaced
 * lookup do nothing. resolve_host runs a NameLookup and waits in the loop until it is done,
 * abandoned or past a margin.
 */
#include "net/name_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "desktop/loop_waker.h"
#include "net/resolve.h"

namespace vask::net {

namespace {

// Workers blocked in the resolver at most; a lookup beyond it fails at once.
constexpr int kMaxWorkers = 32;

// Atomic so that replace_system_lookup may swap it while workers run; each worker is handed the
// value loaded when it was started, so a replacement affects only workers started later.
std::atomic<SystemLookup> g_system_lookup{&system_lookup_ipv4};

// One name in the resolver, shared by its worker and every waiter.
struct Job {
    std::mutex mutex;
    bool finished = false;
    LookupResult result;
    // Guarded by the job's mutex. The worker takes the whole list at once, so a waker added after
    // that would never be woken: join_or_start wakes it at once when finished is already set.
    std::vector<std::shared_ptr<LoopWaker>> wakers;
};

// The names being looked up now. Never destroyed: a worker may still finish
// while the process exits.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Job>> jobs;
    // Threads started and not yet done, counted under the registry mutex against kMaxWorkers.
    int workers = 0;
};

Registry& registry() {
    // Allocated and never deleted, so detached workers can still lock it while static objects are
    // destroyed at exit.
    static Registry* instance = new Registry;
    return *instance;
}

void run_worker(std::string host, std::shared_ptr<Job> job, SystemLookup lookup) {
    LookupResult result = lookup(host);
    std::vector<std::shared_ptr<LoopWaker>> wakers;
    {
        std::lock_guard lock(job->mutex);
        job->finished = true;
        job->result = std::move(result);
        // The wakers are taken out under the lock and woken only after both locks are released, so
        // no wake runs with a lock held.
        wakers.swap(job->wakers);
    }
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.jobs.find(host);
        // Removed only while the entry still points at this job.
        if (it != r.jobs.end() && it->second == job) r.jobs.erase(it);
        --r.workers;
    }
    for (const auto& waker : wakers) waker->wake();
}

// The running job for host, joined, or a new one with its worker; null with
// `refused` set when no worker can be started.
std::shared_ptr<Job> join_or_start(const std::string& host, const std::shared_ptr<LoopWaker>& waker,
                                   LookupResult& refused) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.jobs.find(host);
    if (it != r.jobs.end()) {
        // The job's lock nests inside the registry's here; the worker takes the two one after the
        // other, never together, so the order cannot deadlock.
        std::lock_guard job_lock(it->second->mutex);
        // A finished job still in the map: its worker has already taken the waker list, so this
        // waiter is woken at once.
        if (it->second->finished)
            waker->wake();
        else
            it->second->wakers.push_back(waker);
        return it->second;
    }
    // With 32 workers stalled in the resolver, a 33rd new name fails with EAGAIN at once, while
    // names already in the map still join their jobs.
    if (r.workers >= kMaxWorkers) {
        refused = {EAGAIN, 0, host + ": too many name lookups are waiting for the resolver"};
        return nullptr;
    }
    auto job = std::make_shared<Job>();
    job->wakers.push_back(waker);
    // Creating the thread may throw std::system_error; the count and the map change only after it
    // started, so a failure leaves the registry as it was.
    try {
        std::thread(run_worker, host, job, g_system_lookup.load()).detach();
    } catch (const std::system_error& e) {
        refused = {EAGAIN, 0, host + ": " + e.what()};
        return nullptr;
    }
    // The worker cannot remove the job before it is inserted: it needs the registry mutex, which
    // is held until this function returns.
    ++r.workers;
    r.jobs[host] = job;
    return job;
}

void leave_job(const std::shared_ptr<Job>& job, const std::shared_ptr<LoopWaker>& waker) {
    if (!job) return;
    std::lock_guard lock(job->mutex);
    // Only this caller's waker goes; the worker and other waiters keep the job, and a worker that
    // already took the list leaves nothing to erase.
    std::erase(job->wakers, waker);
}

bool answer_at_once(const std::string& host, const std::string& hosts_file, LookupResult& result) {
    std::uint32_t address = 0;
    int error = resolve_at_once(host, hosts_file, address);
    // ENOENT means the name is for the resolver; any other error, such as EINVAL for an empty
    // name, is a final answer.
    if (error == ENOENT) return false;
    if (error == 0)
        result = {0, address, ""};
    else
        result = {error, 0, host.empty() ? "No host name given" : "Not a host name: " + host};
    return true;
}

// 0 or -5 give 30000; 1500 stays 1500.
int effective_limit(int time_limit_ms) { return time_limit_ms > 0 ? time_limit_ms : kDefaultLookupLimitMs; }

}  // namespace

LookupResult system_lookup_ipv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Cleared so that EAI_SYSTEM with errno still 0 maps to EHOSTUNREACH rather than to an older
    // value.
    errno = 0;
    int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0) {
        LookupResult failed;
        switch (status) {
            case EAI_AGAIN:
                failed.error = EAGAIN;
                break;
            case EAI_MEMORY:
                failed.error = ENOMEM;
                break;
            case EAI_SYSTEM:
                failed.error = errno != 0 ? errno : EHOSTUNREACH;
                break;
            default:
                failed.error = EHOSTUNREACH;
                break;
        }
        failed.message =
            host + ": " + (status == EAI_SYSTEM ? std::strerror(failed.error) : ::gai_strerror(status));
        return failed;
    }
    // Starts as a no-such-name failure and is replaced by the first IPv4 entry, so an answer
    // without a usable AF_INET entry stays a failure.
    LookupResult result{EHOSTUNREACH, 0, host + ": " + ::gai_strerror(EAI_NONAME)};
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
        result = {0, reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr, ""};
        break;
    }
    ::freeaddrinfo(found);
    return result;
}

SystemLookup replace_system_lookup(SystemLookup lookup) {
    // Null puts the getaddrinfo lookup back.
    return g_system_lookup.exchange(lookup ? lookup : &system_lookup_ipv4);
}

// --- NameLookup ---

struct NameLookup::State {
    std::uint64_t serial = 0;  // counts lookups; callbacks of an older one do nothing
    bool running = false;
    Done done;
    std::shared_ptr<LoopWaker> waker;
    std::shared_ptr<Job> job;
    EventLoop::Id watch = 0;
    EventLoop::Id timer = 0;
};

NameLookup::NameLookup(EventLoop& loop) : loop_(loop), state_(std::make_shared<State>()) {}

NameLookup::~NameLookup() { cancel(); }

bool NameLookup::running() const { return state_->running; }

void NameLookup::cancel() {
    State& s = *state_;
    // Every posted callback, watch and timer closure of the previous lookup compares this serial
    // and returns early.
    ++s.serial;
    s.running = false;
    s.done = nullptr;
    if (s.watch) loop_.unwatch(s.watch);
    if (s.timer) loop_.stop_timer(s.timer);
    s.watch = s.timer = 0;
    // Leaving the job does not stop its worker, which finishes and wakes any other waiters.
    leave_job(s.job, s.waker);
    s.job.reset();
    s.waker.reset();
}

void NameLookup::start(const std::string& host, const std::string& hosts_file, int time_limit_ms, Done done) {
    cancel();
    State& s = *state_;
    s.running = true;
    s.done = std::move(done);
    const std::uint64_t serial = s.serial;
    std::weak_ptr<State> weak = state_;
    EventLoop& loop = loop_;

    // Ends the lookup with result and runs done, which may start another
    // lookup or destroy this object: nothing of it is touched afterwards.
    auto finish = [weak, serial, &loop](const LookupResult& result) {
        auto state = weak.lock();
        if (!state || state->serial != serial || !state->running) return;
        Done done = std::move(state->done);
        state->running = false;
        state->done = nullptr;
        if (state->watch) loop.unwatch(state->watch);
        if (state->timer) loop.stop_timer(state->timer);
        state->watch = state->timer = 0;
        leave_job(state->job, state->waker);
        state->job.reset();
        state->waker.reset();
        if (done) done(result);
    };

    LookupResult now;
    if (answer_at_once(host, hosts_file, now)) {
        // Posted rather than called, so done never runs inside start.
        loop_.post([finish, now] { finish(now); });
        return;
    }
    s.waker = std::make_shared<LoopWaker>();
    if (s.waker->fd() < 0) {
        // The error from creating the waker, or EMFILE when errno was left 0.
        LookupResult failed{errno ? errno : EMFILE, 0, host + ": " + std::strerror(errno ? errno : EMFILE)};
        loop_.post([finish, failed] { finish(failed); });
        return;
    }
    LookupResult refused;
    s.job = join_or_start(host, s.waker, refused);
    if (!s.job) {
        loop_.post([finish, refused] { finish(refused); });
        return;
    }
    const int limit = effective_limit(time_limit_ms);
    // A wake drains the descriptor and finishes only once the job is marked finished; otherwise
    // the lookup keeps waiting.
    s.watch = loop_.watch_fd(s.waker->fd(), true, false, [weak, serial, finish](FdReady) {
        auto state = weak.lock();
        if (!state || state->serial != serial || !state->job) return;
        state->waker->drain();
        LookupResult result;
        {
            std::lock_guard lock(state->job->mutex);
            if (!state->job->finished) return;
            result = state->job->result;
        }
        finish(result);
    });
    // The message rounds up: a limit of 1500 ms reads "2 seconds", 1000 or 800 ms read "1 second".
    s.timer = loop_.start_timer(limit, [host, limit, finish] {
        finish({ETIMEDOUT, 0,
                host + ": no answer from the name resolver within " + std::to_string((limit + 999) / 1000) +
                    (limit > 1000 ? " seconds" : " second")});
    });
}

LookupResult resolve_host(EventLoop& loop, const std::string& host, const std::string& hosts_file,
                          int time_limit_ms, const std::function<bool()>& abandon) {
    LookupResult result;
    if (answer_at_once(host, hosts_file, result)) return result;
    NameLookup lookup(loop);
    bool done = false;
    lookup.start(host, hosts_file, time_limit_ms, [&](const LookupResult& r) {
        result = r;
        done = true;
    });
    // The lookup's own timer ends the wait; the margin only guards against a
    // loop that stops running timers.
    const int limit = effective_limit(time_limit_ms);
    bool abandoned = false;
    // abandoned is set inside the predicate so that afterwards it tells whether abandon, not the
    // time, ended the wait; the extra 1000 ms lets the lookup's own timer answer first.
    loop.wait_until([&] { return done || (abandon && (abandoned = abandon())); }, limit + 1000);
    if (done) return result;
    // Cancelled before returning, so done, which refers to this function's locals, cannot run
    // afterwards.
    lookup.cancel();
    if (abandoned) return {ECANCELED, 0, host + ": " + std::strerror(ECANCELED)};
    return {ETIMEDOUT, 0, host + ": no answer from the name resolver"};
}

}  // namespace vask::net
