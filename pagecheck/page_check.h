#pragma once
// The page check: the retrieval part of the "HTTP" page, which fetches the
// user's own page over its socket (httpSocket1) and shows its source.
//
// The retrieval runs from start to end inside the click (or the Enter key in
// the address box), each socket call waiting through the loop; there is no
// Cancel. It always ends: the server closing, a failed read, kMaxPageBytes
// received, or kSilenceLimitMs without a byte from the server end it with
// what arrived.
//
// An "https://" address is fetched over TLS with the server verified; only
// the answer's body is shown, and redirects to "https://" addresses are
// followed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/pages/http_controls.h"
#include "app/subsystem.h"
#include "net/http_fetch.h"
#include "net/socket.h"

namespace vask {

class PageCheck : public Subsystem, private HttpReports {
public:
    static constexpr std::size_t kMaxPageBytes = 8 * 1024 * 1024;
    // The longest wait for the server, connecting or reading.
    static constexpr int kSilenceLimitMs = 60'000;

    // settings_frame is the page-settings frame that the setup view swaps in.
    PageCheck(const SubsystemServices& services, HttpPageControls& controls, Frame& settings_frame);
    PageCheck(const PageCheck&) = delete;
    PageCheck& operator=(const PageCheck&) = delete;

    // "Retrieve", or Enter in the address box.
    void RetrievePage();
    // "Show Setup" / "Hide Setup": swaps the retrieval view and the page settings.
    void ToggleSetupView();

    // Any page but "HTTP" ends a running retrieval.
    void tab_selected(Tab tab) override;
    void unload() override;

    // Milliseconds; tests shorten it. 0 or less restores the default.
    void set_silence_limit_ms(int ms) { silence_limit_ms_ = ms > 0 ? ms : kSilenceLimitMs; }

    Socket httpSocket1;
    bool HttpSetupMode = false;

private:
    void http_received(const std::string& text) override;
    void connect_handlers();
    void status(const std::string& text);
    void set_busy(bool busy);
    void focus_address();
    // Pointer back, "Retrieve" enabled, the error status.
    void fail(const std::string& message);
    // The same with a status line of its own.
    void stop(const std::string& text);
    void retrieve_secure(std::string address);
    // The end of a retrieval that read the page: disconnected, the closing status.
    void finish(const HttpReadResult& read);

    Settings& settings_;
    Shell& shell_;
    HttpPageControls& c_;
    Frame& settings_frame_;
    HttpFetch fetch_;
    int silence_limit_ms_ = kSilenceLimitMs;
    bool retrieving_ = false;
    // Counts connections closed by a change of page.
    std::uint64_t closes_ = 0;
};

}  // namespace vask
