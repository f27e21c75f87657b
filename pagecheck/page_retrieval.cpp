// The retrieval of the user's own page: the address checks, the connection,
// the request, and the source shown as it arrives.
#include <string>

#include "desktop/trim.h"
#include "friends/marker_extract.h"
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

}  // namespace

void PageCheck::http_received(const std::string& text) { c_.httptxtSourceView->append(text); }

void PageCheck::fail(const std::string& message) {
    set_busy(false);
    status("Error " + message);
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
    read_page();
}

void PageCheck::read_page() {
    status("Reading document... ");
    const HttpReadResult read = fetch_.read_document(kMaxPageBytes);
    status("Disconnecting.. ");
    httpSocket1.disconnect();
    set_busy(false);
    retrieving_ = false;
    c_.httpcmdRetrieveButton->set_enabled(true);
    c_.httpcmdRetrieveButton->set_focus();
    status(closing_status(read.end));
}

}  // namespace vask
