/*
 * Turns each NAT-PMP request into one UdpExchange. The same request bytes are offered for every
 * try, each incoming datagram is judged by the reader for that request, and the outcome carries
 * either that reader's answer or the exchange's message.
 */
#include "chat/natpmp_client.h"

namespace vask {

void NatPmpClient::request_address(const std::string& server, int port, const UdpExchangeLimits& limits,
                                   Done done) {
    // The address answer needs nothing from the request, so its reader is passed as is.
    exchange(server, port, make_natpmp_address_request(), read_natpmp_address_answer, limits, std::move(done));
}

void NatPmpClient::request_mapping(const std::string& server, int port, std::uint16_t internal_port,
                                   std::uint16_t external_port, std::uint32_t lifetime,
                                   const UdpExchangeLimits& limits, Done done) {
    // The map reader is bound to internal_port, so an answer about another port reads as ignore
    // and the wait goes on.
    exchange(server, port, make_natpmp_map_request(internal_port, external_port, lifetime),
             [internal_port](std::string_view d) { return read_natpmp_map_answer(d, internal_port); }, limits,
             std::move(done));
}

void NatPmpClient::exchange(const std::string& server, int port, std::string datagram, Reader read,
                            const UdpExchangeLimits& limits, Done done) {
    exchange_.start(
        server, port, limits, [datagram](int) { return datagram; },
        [read](std::string_view answer, auto) {
            // Unsupported, refused and answered all end the wait; only ignore keeps it going, so a
            // router's refusal is reported, not retried.
            return read(answer).verdict == NatPmpAnswer::Verdict::ignore ? UdpVerdict::ignored()
                                                                         : UdpVerdict::accepted();
        },
        [read, done = std::move(done)](const UdpExchangeResult& result) {
            NatPmpOutcome outcome;
            if (result.answered()) {
                outcome.answered = true;
                // The reader runs a second time, on result.datagram, to fill the outcome, so it
                // must give the same answer for the same bytes.
                outcome.answer = read(result.datagram);
            } else {
                outcome.error = result.message;
            }
            done(outcome);
        });
}

}  // namespace vask
