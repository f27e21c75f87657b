/*
 * Runs one STUN Binding query at a time on the event loop. start parses the server text, draws a
 * transaction id and hands a fixed request to the UdpExchange. The exchange's datagram callback
 * reads each reply with read_stun_answer, and its completion callback turns the outcome into a
 * StunResult. The running query is owned by query_ alone, and every callback holds only a weak
 * pointer, so after cancel, a new start or destruction those callbacks do nothing. query wraps
 * start and runs the loop until done has run or the query is gone.
 */
#include "net/stun_client.h"

#include <charconv>

#include "net/random_bytes.h"
#include "net/resolve.h"

namespace vask::net {

namespace {

using Clock = std::chrono::steady_clock;

// Only spaces and tabs at the two ends go, so " \tstun.example:3478 " becomes "stun.example:3478";
// blanks inside stay and are rejected by parse_stun_server.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Splits at the first colon, so any later colon lands in the port part and fails there: in "a:1:2"
// from_chars stops at the second colon and the end check rejects it. Without a colon, substr with
// npos takes the whole text as host and the port keeps its default.
std::optional<StunServerName> parse_stun_server(std::string_view text) {
    text = trimmed(text);
    StunServerName name;
    const std::size_t colon = text.find(':');
    std::string_view host = text.substr(0, colon);
    if (colon != std::string_view::npos) {
        std::string_view port = text.substr(colon + 1);
        // The size bound and the full-consumption check reject cases such as "h:", "h:+1", "h:80x"
        // and "h:65536" (parsed, but above 65535). Leading zeros pass: "h:08080" gives 8080.
        if (port.empty() || port.size() > 5) return std::nullopt;
        int value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
            return std::nullopt;
        name.port = value;
    }
    // Checked after the port, so ":3478" parses its port and is then refused for its empty host.
    if (host.empty()) return std::nullopt;
    for (char c : host)
        if (c == ' ' || c == '\t' || c == '\0' || c == ':') return std::nullopt;
    name.host = std::string(host);
    return name;
}

// One query: its transaction id, the answer read, and the caller's done.
struct StunClient::Query {
    StunTransactionId id{};
    StunAnswer answer;
    // Set at start and used only to compute StunResult::elapsed when the query ends.
    Clock::time_point started;
    Done done;
};

StunClient::StunClient(EventLoop& loop) : loop_(loop), exchange_(loop) {}

// Cancelling here expires every weak pointer the exchange callbacks hold, so none of them reaches
// this object afterwards.
StunClient::~StunClient() { cancel(); }

bool StunClient::running() const { return query_ != nullptr; }

// Resetting query_ drops the only strong reference, which is what makes the pending finish and
// exchange callbacks return early.
void StunClient::cancel() {
    exchange_.cancel();
    query_.reset();
}

void StunClient::start(const std::string& server, Done done) {
    // The previous query is dropped first, so its late callbacks find their weak pointer expired
    // or no longer equal to query_.
    cancel();
    auto query = std::make_shared<Query>();
    query_ = query;
    query->started = Clock::now();
    query->done = std::move(done);
    // All 12 id bytes are random; the request built from them below is reused for every send.
    random_bytes(query->id.data(), query->id.size());
    std::weak_ptr<Query> weak = query;

    // Ends the query with result, unless it was cancelled or replaced meanwhile.
    auto finish = [this, weak](StunResult result) {
        auto query = weak.lock();
        if (!query || query_ != query) return;
        query_.reset();
        result.elapsed = Clock::now() - query->started;
        Done done = std::move(query->done);  // may start another query or destroy this client
        // The Query is freed here, before done runs, so a start or destruction inside done touches
        // nothing this lambda still uses.
        query.reset();
        if (done) done(result);
    };

    const std::optional<StunServerName> name = parse_stun_server(server);
    if (!name) {
        StunResult result;
        result.error = "The STUN server \"" + server + "\" is not host or host:port";
        // Posted rather than called, so done never runs inside start; if cancel or another start
        // comes first, finish sees query_ changed and drops the result.
        loop_.post([finish, result] { finish(result); });
        return;
    }
    // Built once and captured by value: the send callback ignores its int argument and returns the
    // same bytes on every try.
    const std::string request = make_stun_binding_request(query->id);
    exchange_.start(
        name->host, name->port, kLimits, [request](int) { return request; },
        [weak](std::string_view datagram, std::chrono::system_clock::time_point) {
            auto query = weak.lock();
            if (!query) return UdpVerdict::ignored();
            // An ignore verdict keeps the exchange waiting. Any other verdict is stored in the
            // Query so the completion callback can read it. An address accepts the exchange; the
            // rest fail it with stun_failure_text.
            StunAnswer answer = read_stun_answer(datagram, query->id);
            if (answer.verdict == StunAnswer::Verdict::ignore) return UdpVerdict::ignored();
            query->answer = answer;
            if (answer.verdict == StunAnswer::Verdict::address) return UdpVerdict::accepted();
            return UdpVerdict::failed(stun_failure_text(answer));
        },
        [weak, finish](const UdpExchangeResult& outcome) {
            auto query = weak.lock();
            if (!query) return;
            StunResult result;
            result.server = outcome.server;
            result.tries_sent = outcome.tries_sent;
            if (outcome.answered()) {
                result.answered = true;
                result.address = format_dotted(query->answer.address);
                result.port = query->answer.port;
            } else {
                result.error = outcome.message;
            }
            // Releases this callback's reference, leaving query_ as the only owner, which finish
            // resets before done runs.
            query.reset();
            finish(result);
        });
}

StunResult StunClient::query(const std::string& server) {
    StunResult result;
    bool done = false;
    // done and result are locals captured by reference, which is why this function cancels its own
    // query before returning without a result.
    start(server, [&](const StunResult& r) {
        result = r;
        done = true;
    });
    // A weak copy lets the wait end as soon as the query is cancelled or replaced, for instance by
    // a handler calling start.
    std::weak_ptr<Query> running = query_;
    // The query's own timers end it; the bound only guards the wait itself.
    loop_.wait_until([&] { return done || running.expired(); }, kLimits.total_ms + 1000);
    if (done) return result;
    // Only the query this call started is cancelled; one started meanwhile by other code is left
    // running.
    if (!running.expired() && query_ == running.lock()) cancel();
    result.error = "The STUN query was abandoned";
    return result;
}

}  // namespace vask::net
