/*
 * Runs one PCP MAP request as a UdpExchange. The same bytes go out on every try, every datagram is
 * judged by read_pcp_map_answer against the request, and the accepted datagram is read again into
 * the outcome.
 */
#include "chat/pcp_client.h"

namespace vask {

void PcpClient::request(const std::string& server, int port, const PcpMapRequest& request,
                        const UdpExchangeLimits& limits, Done done) {
    // The request is built once and copied into the lambda, so every retry sends the same nonce.
    const std::string datagram = make_pcp_map_request(request);
    exchange_.start(
        server, port, limits, [datagram](int) { return datagram; },
        [request](std::string_view answer, auto) {
            return read_pcp_map_answer(answer, request).verdict == PcpMapAnswer::Verdict::ignore
                       ? UdpVerdict::ignored()
                       : UdpVerdict::accepted();
        },
        [request, done = std::move(done)](const UdpExchangeResult& result) {
            PcpOutcome outcome;
            if (result.answered()) {
                outcome.answered = true;
                outcome.answer = read_pcp_map_answer(result.datagram, request);
            } else {
                outcome.error = result.message;
            }
            done(outcome);
        });
}

}  // namespace vask
