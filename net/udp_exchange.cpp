/*
 * Runs one request-and-answer exchange over UDP on the event loop: the host is taken as a dotted
 * address at once or looked up by name, then a connected non-blocking datagram socket sends tries
 * on a timer, with an optional growing wait, until a datagram from the server is accepted or
 * refused by the check, or time runs out. The exchange's state lives in a shared State; every loop
 * callback is a Steps copy holding a weak pointer and the exchange's serial, so callbacks of a
 * cancelled, replaced or destroyed exchange do nothing. done runs at most once, never inside
 * start(), and run() waits for it by running the loop.
 */
#include "net/udp_exchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "net/name_lookup.h"
#include "net/resolve.h"

namespace vask {

namespace {

using SystemClock = std::chrono::system_clock;

// Rounds up to whole seconds: 1500 ms gives "2 seconds", 1000 gives "1 second", 0 gives "0
// seconds".
std::string seconds_text(int ms) {
    int seconds = (ms + 999) / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// No wait grows past a day, and no sum past what an int holds.
constexpr long long kLongestWaitMs = 24LL * 3600 * 1000;

}  // namespace

// try_ms times backoff to the power try_index, each at least 1, capped at a day: try_ms 500,
// backoff 2, index 3 gives 500, 1000, 2000, 4000. The loop stops once the cap is reached, so the
// long long never grows beyond a day times one backoff.
int UdpExchangeLimits::wait_ms(int try_index) const {
    long long wait = std::max(try_ms, 1);
    for (int i = 0; i < try_index && wait < kLongestWaitMs; ++i) wait *= std::max(backoff, 1);
    return int(std::min(wait, kLongestWaitMs));
}

// The sum of every try's wait, with at least one try: tries 3, try_ms 500, backoff 2 gives 500 +
// 1000 + 2000 = 3500 ms.
int UdpExchangeLimits::tries_ms() const {
    long long sum = 0;
    for (int i = 0; i < std::max(tries, 1) && sum < kLongestWaitMs; ++i) sum += wait_ms(i);
    return int(std::min(sum, kLongestWaitMs));
}

struct UdpExchange::State {
    EventLoop& loop;
    explicit State(EventLoop& l) : loop(l), lookup(l) {}

    // cancel() and start() move it on, which makes current() of every older Steps return null.
    std::uint64_t serial = 0;  // counts exchanges; callbacks of an older one do nothing
    bool running = false;
    std::string host;
    int port = 0;
    UdpExchangeLimits limits;
    MakeRequest make_request;
    Check check;
    Done done;

    net::NameLookup lookup;
    std::uint32_t address = 0;
    int fd = -1;
    EventLoop::Id watch = 0;
    EventLoop::Id timer = 0;
    EventLoop::Id deadline = 0;  // of total_ms
    int tries_sent = 0;
    // Set while start() resolves a dotted address in place, so that a failure there is posted
    // instead of running done before start() returns.
    bool starting = false;  // inside start(): done must wait for the loop

    // Closes everything of the running exchange.
    void release() {
        // Ids and fd are reset, so a second release() does nothing.
        lookup.cancel();
        if (watch) loop.unwatch(watch);
        if (timer) loop.stop_timer(timer);
        if (deadline) loop.stop_timer(deadline);
        watch = timer = deadline = 0;
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Shared so Steps can hold a weak pointer and run() can keep the State alive after the helper is
// gone.
UdpExchange::UdpExchange(EventLoop& loop) : loop_(loop), state_(std::make_shared<State>(loop)) {}

UdpExchange::~UdpExchange() { cancel(); }

bool UdpExchange::running() const { return state_->running; }

// The serial moves on first, so queued callbacks of this exchange find it stale; done is dropped
// without being called.
void UdpExchange::cancel() {
    State& s = *state_;
    ++s.serial;
    s.running = false;
    s.release();
    s.make_request = nullptr;
    s.check = nullptr;
    s.done = nullptr;
}

namespace {

// The steps of one exchange, each a loop callback that first makes sure its
// exchange is still the running one.
class Steps {
public:
    Steps(std::weak_ptr<UdpExchange::State> state, std::uint64_t serial)
        : weak_(std::move(state)), serial_(serial) {}

    // Null when the helper is destroyed, the exchange replaced or cancelled, or already finished.
    std::shared_ptr<UdpExchange::State> current() const {
        auto state = weak_.lock();
        return state && state->serial == serial_ && state->running ? state : nullptr;
    }

    // Ends the exchange and runs done, which may start another exchange or
    // destroy the helper: nothing of it is touched afterwards.
    void finish(UdpExchangeResult result) const {
        auto state = current();
        if (!state) return;
        // The posted copy calls finish() again from the loop, when starting is false; current() is
        // checked anew there.
        if (state->starting) {  // failed inside start(): reported from the loop
            Steps self = *this;
            state->loop.post([self, result] { self.finish(result); });
            return;
        }
        result.tries_sent = state->tries_sent;
        if (state->address) result.server = net::format_dotted(state->address);
        // done is moved out and the shared pointer dropped before the call, so done may start a
        // new exchange on this State or destroy the helper.
        auto done = std::move(state->done);
        state->running = false;
        state->release();
        state->make_request = nullptr;
        state->check = nullptr;
        state->done = nullptr;
        state.reset();
        if (done) done(result);
    }

    void fail(UdpExchangeResult::Status status, int error, std::string message) const {
        UdpExchangeResult result;
        result.status = status;
        result.error = error;
        result.message = std::move(message);
        finish(std::move(result));
    }

    void failed_with_errno(int error) const {
        fail(UdpExchangeResult::Status::failed, error, std::strerror(error));
    }

    void resolved(const net::LookupResult& found) const {
        auto state = current();
        if (!state) return;
        if (found.error) return fail(UdpExchangeResult::Status::failed, found.error, found.message);
        state->address = found.address;
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return failed_with_errno(errno);
        state->fd = fd;
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);  // without it: our clock at reading
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = found.address;
        to.sin_port = htons(static_cast<std::uint16_t>(state->port));
        // Connecting fixes the peer, so send() needs no address and an unreachable port can come
        // back as an error on recvmsg.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
            return failed_with_errno(errno);
        Steps self = *this;
        state->watch = state->loop.watch_fd(fd, true, false, [self](FdReady) { self.readable(); });
        // The first wait is wait_ms(0); with backoff at most 1, try_over() leaves this timer as it
        // is for later tries.
        state->timer = state->loop.start_timer(state->limits.wait_ms(0), [self] { self.try_over(); });
        state.reset();
        send_try();
    }

    void send_try() const {
        auto state = current();
        if (!state) return;
        // The zero-based index of this try; the count grows before make_request runs, which is
        // called with the State released, as it may cancel or destroy the exchange.
        const int index = state->tries_sent++;
        auto make = state->make_request;
        state.reset();
        std::string datagram = make ? make(index) : std::string();
        state = current();  // make_request may have cancelled the exchange
        if (!state) return;
        ssize_t sent = ::send(state->fd, datagram.data(), datagram.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            int error = errno;
            // A full queue loses this try like a lost packet; the rest ends it.
            if (error != EAGAIN && error != EWOULDBLOCK && error != ENOBUFS && error != EINTR)
                return failed_with_errno(error);
        }
    }

    void try_over() const {
        auto state = current();
        if (!state) return;
        // With tries 3 the first try goes out in resolved(), the second and third here, and the
        // third expiry reports no answer after tries_ms().
        if (state->tries_sent < std::max(state->limits.tries, 1)) {
            if (state->limits.backoff > 1) {  // the next wait is longer: a timer of its own
                Steps self = *this;
                state->loop.stop_timer(state->timer);
                state->timer = state->loop.start_timer(state->limits.wait_ms(state->tries_sent),
                                                       [self] { self.try_over(); });
            }
            state.reset();
            return send_try();
        }
        const int waited = state->limits.tries_ms();
        state.reset();
        no_answer_within(waited);
    }

    // The whole exchange's time has passed: in the name lookup, or waiting.
    void deadline_passed() const {
        auto state = current();
        if (!state) return;
        const int total = state->limits.total_ms;
        // No socket yet means the name lookup is still running.
        if (state->fd < 0) {
            std::string host = state->host;
            state.reset();
            return fail(UdpExchangeResult::Status::failed, ETIMEDOUT,
                        host + ": no answer from the name resolver within " + seconds_text(total));
        }
        state.reset();
        no_answer_within(total);
    }

    void no_answer_within(int waited) const {
        auto state = current();
        if (!state) return;
        // A dotted host is named once; a name is followed by its address in parentheses.
        std::string who = state->host == net::format_dotted(state->address)
                              ? state->host
                              : state->host + " (" + net::format_dotted(state->address) + ")";
        state.reset();
        fail(UdpExchangeResult::Status::no_answer, ETIMEDOUT,
             "No answer from " + who + " within " + seconds_text(waited));
    }

    // At most 64 datagrams per call; what remains is left for the next readiness.
    void readable() const {
        // A bounded batch per call, so a flood cannot hold the loop.
        for (int i = 0; i < 64; ++i) {
            auto state = current();
            if (!state) return;
            char buffer[UdpExchange::kMaxDatagram];
            sockaddr_in from{};
            // Room for one control message carrying a timespec, the kernel's receive time.
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            iovec io{buffer, sizeof buffer};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            ssize_t got = ::recvmsg(state->fd, &message, MSG_DONTWAIT);
            if (got < 0) {
                int error = errno;
                if (error == EAGAIN || error == EWOULDBLOCK) return;
                if (error == EINTR) continue;
                state.reset();
                return failed_with_errno(error);  // ECONNREFUSED: the port is unreachable, ...
            }
            // The loop's clock, replaced by the kernel's stamp when one arrived.
            SystemClock::time_point at = SystemClock::now();
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec ts{};
                    std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                    at = SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(
                        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
                }
            }
            // Datagrams from any other address or port, or cut short by the buffer, are skipped
            // and count against the batch of 64.
            const bool from_server = message.msg_namelen >= sizeof from && from.sin_family == AF_INET &&
                                     from.sin_addr.s_addr == state->address &&
                                     ntohs(from.sin_port) == state->port;
            if (!from_server || (message.msg_flags & MSG_TRUNC))
                continue;  // too long for any of our protocols
            std::string datagram(buffer, std::size_t(got));
            auto check = state->check;
            state.reset();
            // Without a check the first datagram from the server is accepted; check runs with the
            // State released, since it may cancel the exchange.
            UdpVerdict verdict = check ? check(datagram, at) : UdpVerdict::accepted();
            if (!current()) return;  // the check cancelled the exchange
            // An ignored datagram keeps the exchange waiting; any other verdict than accept ends
            // it as refused with the check's reason.
            if (verdict.kind == UdpVerdict::Kind::ignore) continue;
            UdpExchangeResult result;
            if (verdict.kind == UdpVerdict::Kind::accept) {
                result.status = UdpExchangeResult::Status::answered;
                result.datagram = std::move(datagram);
                result.received_at = at;
            } else {
                result.status = UdpExchangeResult::Status::refused;
                result.error = ECONNREFUSED;
                result.message = std::move(verdict.reason);
            }
            return finish(std::move(result));
        }
    }

private:
    std::weak_ptr<UdpExchange::State> weak_;
    std::uint64_t serial_;
};

}  // namespace

// Any running exchange is cancelled first, its done never called; an invalid port is reported from
// the loop.
void UdpExchange::start(const std::string& host, int port, const UdpExchangeLimits& limits,
                        MakeRequest make_request, Check check, Done done) {
    cancel();
    State& s = *state_;
    s.running = true;
    s.host = host;
    s.port = port;
    s.limits = limits;
    s.make_request = std::move(make_request);
    s.check = std::move(check);
    s.done = std::move(done);
    s.address = 0;
    s.tries_sent = 0;
    Steps steps(state_, s.serial);
    if (port < 1 || port > 65535) {
        loop_.post([steps] { steps.fail(UdpExchangeResult::Status::failed, EINVAL, std::strerror(EINVAL)); });
        return;
    }
    // total_ms bounds the lookup and all tries together.
    if (limits.total_ms > 0)
        s.deadline = loop_.start_timer(limits.total_ms, [steps] { steps.deadline_passed(); });
    // A dotted address goes out at once; a name is looked up first.
    std::uint32_t address = 0;
    // Sent right away; keep holds the State alive if make_request destroys the helper, so starting
    // can still be cleared.
    if (net::resolve_at_once(host, "", address) == 0) {
        std::shared_ptr<State> keep = state_;  // make_request may destroy this helper
        keep->starting = true;
        steps.resolved({0, address, ""});
        keep->starting = false;
        return;
    }
    // The lookup gets lookup_ms, or the tries' whole time, never more than total_ms.
    int lookup_ms = limits.lookup_ms > 0 ? limits.lookup_ms : limits.tries_ms();
    if (limits.total_ms > 0) lookup_ms = std::min(lookup_ms, limits.total_ms);
    s.lookup.start(host, "", lookup_ms, [steps](const net::LookupResult& found) { steps.resolved(found); });
}

UdpExchangeResult UdpExchange::run(const std::string& host, int port, const UdpExchangeLimits& limits,
                                   MakeRequest make_request, Check check) {
    UdpExchangeResult result;
    bool done = false;
    start(host, port, limits, std::move(make_request), std::move(check), [&](const UdpExchangeResult& r) {
        result = r;
        done = true;
    });
    // Kept even if a handler destroys the helper meanwhile; its serial moves
    // on when the exchange is cancelled, replaced or destroyed.
    std::shared_ptr<State> state = state_;
    const std::uint64_t serial = state->serial;
    // The exchange's own timers end it; the bound only guards the wait itself.
    const int tries_ms = limits.tries_ms();
    // With lookup_ms 0 and tries_ms 3500 the bound is 3500 + 3500 + 1000 = 8000 ms; total_ms 5000
    // lowers it to 6000.
    int bound = (limits.lookup_ms > 0 ? limits.lookup_ms : tries_ms) + tries_ms + 1000;
    if (limits.total_ms > 0) bound = std::min(bound, limits.total_ms + 1000);
    // A serial that moved on means a handler cancelled, replaced or destroyed the exchange; run()
    // then reports it cancelled.
    loop_.wait_until([&] { return done || state->serial != serial; }, bound);
    if (done) return result;
    if (state->serial == serial) cancel();  // only at the bound: the helper is still there
    result = {};
    result.status = UdpExchangeResult::Status::cancelled;
    result.error = ECANCELED;
    result.message = std::strerror(ECANCELED);
    return result;
}

}  // namespace vask
