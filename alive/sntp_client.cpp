#include "alive/sntp_client.h"

#include <algorithm>
#include <vector>

#include "desktop/event_loop.h"
#include "net/random_bytes.h"

namespace vask {

// One request: the tries sent so far, each with its random transmit value
// and our send time, and the answer accepted.
struct SntpClient::Request {
    struct Try {
        std::uint64_t transmit;
        SntpClock::time_point t1;
    };

    std::uint64_t number = 0;
    std::function<SntpClock::time_point()> clock;
    std::vector<Try> tries;
    SntpAnswer accepted;
    std::unique_ptr<UdpExchange> exchange;  // non-blocking only

    std::string make(int) {
        std::uint64_t transmit = 0;
        while (transmit == 0) transmit = net::random_u64();
        std::string datagram = make_sntp_request(transmit);
        tries.push_back({transmit, clock()});  // taken last: the send follows at once
        return datagram;
    }

    UdpVerdict check(std::string_view datagram, SntpClock::time_point received_at) {
        // T4 is the kernel's receive time, moved onto our clock (the same
        // clock unless a test gave another).
        auto waited = std::clamp<SntpClock::duration>(SntpClock::now() - received_at,
                                                      SntpClock::duration::zero(), std::chrono::seconds(1));
        const SntpClock::time_point t4 = clock() - waited;
        for (const Try& t : tries) {
            SntpAnswer answer = check_sntp_answer(datagram, t.transmit, t.t1, t4);
            switch (answer.verdict) {
                case SntpAnswer::Verdict::ignore:
                    continue;
                case SntpAnswer::Verdict::kiss:
                    return UdpVerdict::failed("The time server refused the request (kiss code " +
                                              answer.kiss_code + ")");
                case SntpAnswer::Verdict::valid:
                    accepted = answer;
                    return UdpVerdict::accepted();
            }
        }
        return UdpVerdict::ignored();
    }
};

SntpClient::SntpClient(EventLoop& loop, TimeReports& reports)
    : loop_(loop), reports_(reports), exchange_(loop), alive_(std::make_shared<bool>(true)) {}

SntpClient::~SntpClient() { *alive_ = false; }

bool SntpClient::conclude(const Request& request, const UdpExchangeResult& result, TimeAnswer& answer,
                          std::string& error) {
    if (!result.answered()) {
        error = result.message;
        return false;
    }
    const SntpAnswer& a = request.accepted;
    answer.offset = a.offset;
    answer.delay = a.delay;
    answer.time = a.t4 + std::chrono::duration_cast<SntpClock::duration>(a.offset);
    answer.stratum = a.stratum;
    answer.server = result.server;
    answer.request = request.number;
    return true;
}

SntpClient::Status SntpClient::RequestTime() {
    auto request = std::make_unique<Request>();
    request->number = ++requests_;
    request->clock = clock ? clock : [] { return SntpClock::now(); };
    Request* r = request.get();
    auto make = [r](int index) { return r->make(index); };
    auto check = [r](std::string_view datagram, SntpClock::time_point at) { return r->check(datagram, at); };
    std::shared_ptr<bool> alive = alive_;

    if (blocking) {
        // The client's own exchange, unless a request made meanwhile (from
        // a handler run by the wait) is using it.
        std::unique_ptr<UdpExchange> extra;
        UdpExchange* exchange = &exchange_;
        if (exchange_.running()) exchange = (extra = std::make_unique<UdpExchange>(loop_)).get();
        UdpExchangeResult result = exchange->run(server, port, limits, make, check);
        if (!*alive) return Status::failed;  // the client went while it waited
        TimeAnswer answer;
        if (!conclude(*r, result, answer, error_)) return Status::failed;
        answer_ = answer;
        // The request-finished report follows every answer, here too.
        loop_.post([this, alive, answer] {
            if (*alive) reports_.time_request_finished(answer);
        });
        return Status::answered;
    }

    request->exchange = std::make_unique<UdpExchange>(loop_);
    pending_.push_back(std::move(request));
    r->exchange->start(server, port, limits, make, check, [this, alive, r](const UdpExchangeResult& result) {
        TimeAnswer answer;
        std::string error;
        bool answered = conclude(*r, result, answer, error);
        // The request is dropped after this callback, which runs inside it.
        loop_.post([this, alive, r] {
            if (*alive) pending_.remove_if([r](const std::unique_ptr<Request>& p) { return p.get() == r; });
        });
        if (answered) {
            answer_ = answer;
            reports_.time_request_finished(answer);
        } else {
            error_ = error;
            reports_.time_request_failed(error);
        }
    });
    return Status::under_way;
}

}  // namespace vask
