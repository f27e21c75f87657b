// The retrieval of the user's own page: the address checks, the connection,
// the request, and the source shown as it arrives.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "desktop/trim.h"
#include "friends/marker_extract.h"
#include "net/web_address.h"
#include "pagecheck/page_check.h"

namespace vask {

namespace {

// The last status line of a retrieval: "Idle.. ", or why reading stopped
// before the server closed.
std::string closing_status(HttpReadEnd end) {
    switch (end) {
        case HttpReadEnd::too_large:
            return "Page cut at " + std::to_string(PageCheck::kMaxPageBytes >> 20) + " MiB.. ";
        case HttpReadEnd::silent: return "Page cut, the server sent no more.. ";
        case HttpReadEnd::end_of_data:
        case HttpReadEnd::failed: break;
    }
    return "Idle.. ";
}

std::string closing_status(const HttpReadResult& read) {
    if (read.cut && read.end != HttpReadEnd::too_large && read.end != HttpReadEnd::silent)
        return "Page cut, the connection ended early.. ";
    return closing_status(read.end);
}

}  // namespace

void PageCheck::http_received(const std::string& text) { c_.httptxtSourceView->append(text); }

void PageCheck::fail(const std::string& message) { stop("Error " + message); }

void PageCheck::stop(const std::string& text) {
    set_busy(false);
    status(text);
    retrieving_ = false;
    c_.httpcmdRetrieveButton->set_enabled(true);
}

void PageCheck::RetrievePage() {
    if (retrieving_) return;  // Enter in the address box while one runs
    status("Standby... ");
    configure_http_socket(httpSocket1);
    const std::string address = trim_spaces(c_.httptxtHostname->text());
    const std::string host = ExtractHost(address);
    if (host.empty()) {
        status("Error A remote host name is required");
        return focus_address();
    }
    // Only a warning: the request goes out with the empty path.
    const std::string path = ExtractPath(address);
    if (path.empty()) status("An HTM file was not specified");

    if (is_https_address(address)) return retrieve_secure(address);

    retrieving_ = true;
    c_.httpcmdRetrieveButton->set_enabled(false);
    set_busy(true);
    if (!httpSocket1.set_remote_host(host)) {
        fail("The specified host is unknown");
        return focus_address();
    }
    const std::string port = trim_spaces(c_.httptxtServerPort->text());
    if (port.empty()) httpSocket1.set_remote_port(HttpFetch::kPort);
    else if (!httpSocket1.set_remote_service(port)) return fail("The specified service name is invalid");

    c_.httptxtSourceView->set_text("");
    status("Attempting to connect... ");
    // No wait for the server, connecting or reading, lasts longer than this.
    httpSocket1.set_time_limit(silence_limit_ms_);
    if (httpSocket1.connect() != 0 || !httpSocket1.connected())
        return fail("Unable to connect to remote server, error " + std::to_string(httpSocket1.last_error()));
    status("Connected... ");
    if (!fetch_.send_request(path)) {
        fail("Unable to send data to remote server");
        httpSocket1.disconnect();
        return;
    }
    status("Reading document... ");
    finish(fetch_.read_document(kMaxPageBytes));
}

// An "https://" address: the port written after the host (443 without one,
// whatever the port box holds), TLS with the server verified within the
// connect's time limit, a request that names the site, only the body shown,
// and redirects to "https://" addresses followed.
void PageCheck::retrieve_secure(std::string address) {
    retrieving_ = true;
    c_.httpcmdRetrieveButton->set_enabled(false);
    set_busy(true);
    c_.httptxtSourceView->set_text("");
    int followed = 0;
    for (;;) {
        HttpsTarget target;
        switch (parse_https_address(address, target)) {
            case HttpsAddressProblem::no_host:
                fail("A remote host name is required");
                return focus_address();
            case HttpsAddressProblem::bad_port: return fail("The specified service name is invalid");
            case HttpsAddressProblem::none: break;
        }
        if (!httpSocket1.set_remote_host(target.host)) {
            fail("The specified host is unknown");
            return focus_address();
        }
        httpSocket1.set_remote_port(target.port);
        status("Attempting to connect... ");
        httpSocket1.set_time_limit(silence_limit_ms_);
        const auto started = std::chrono::steady_clock::now();
        if (httpSocket1.connect() != 0 || !httpSocket1.connected())
            return fail("Unable to connect to remote server, error " + std::to_string(httpSocket1.last_error()));
        status("Connected... ");

        // The connect's time limit covers the handshake too.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started).count();
        const int within = int(std::max<long long>(silence_limit_ms_ - spent, 1));
        TlsSocket& tls = fetch_.tls();
        const std::uint64_t closes = closes_;
        if (tls.start(target.host, within) != 0) {
            if (closes != closes_) {
                HttpReadResult interrupted;  // a change of page: ends as a cut reading does
                interrupted.end = HttpReadEnd::failed;
                return finish(interrupted);
            }
            if (tls.last_error() == ETIMEDOUT)
                return fail("Unable to connect to remote server, error " + std::to_string(ETIMEDOUT));
            return stop(tls.certificate_failed()
                            ? certificate_failure_text(target.host, tls.certificate_error())
                            : secure_connection_failure_text(target.host, tls.error_text()));
        }
        if (!fetch_.send_request(target)) {
            fail("Unable to send data to remote server");
            fetch_.disconnect();
            return;
        }
        status("Reading document... ");
        const HttpReadResult read = fetch_.read_response(kMaxPageBytes);
        const HttpNextHop hop = HttpFetch::next_hop(address, read, followed);
        if (hop.kind == HttpNextHop::Kind::page) return finish(read);
        fetch_.disconnect();
        if (hop.kind == HttpNextHop::Kind::stop) return stop(hop.text);
        address = hop.address;
    }
}

void PageCheck::finish(const HttpReadResult& read) {
    status("Disconnecting.. ");
    fetch_.disconnect();
    set_busy(false);
    retrieving_ = false;
    c_.httpcmdRetrieveButton->set_enabled(true);
    c_.httpcmdRetrieveButton->set_focus();
    status(closing_status(read));
}

}  // namespace vask
