#pragma once
// The publisher: the "Vask" page and the page settings of the "HTTP" page.
// It owns the FTP sockets (vaskSocket1 for control, vaskSocket2 for data)
// and the FTP client over them, the server fields and their rules, the local
// address and its caption, the status page buttons, the connect-with-delay,
// the copy, and the one-click online and offline sequences.
//
// Its named operations are what the window calls at start-up, from the tray
// menu and at Exit; everything else is the handlers of its own controls.
#include <optional>
#include <string>

#include "app/pages/http_controls.h"
#include "app/pages/vask_controls.h"
#include "app/subsystem.h"
#include "chat/router_address.h"
#include "net/socket.h"
#include "net/stun_client.h"
#include "publish/ftp_client.h"
#include "publish/status_page.h"

namespace vask {

class Publisher : public Subsystem, private FtpReports {
public:
    // Delays a connection may wait, in seconds.
    static constexpr int kMinDelay = 1;
    static constexpr int kMaxDelay = 20;

    Publisher(const SubsystemServices& services, VaskPageControls& controls,
              PageSettingsControls& page_settings);
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Start-up: the host names of "HOSTS.SAM" in the host name box's list,
    // and the Connect button as it starts ("Connect", default, disabled).
    void LoadHostsList();
    void reset_connect_button();

    // The local address: the local end of the control connection, or this
    // host's address while it is closed. PORT always announces it.
    std::string local_address() const;
    // The address this program publishes and shows (the page, the caption,
    // "Clipboard"): with "Publish Public Address" checked, the one the STUN
    // server saw at the last query, once a query of this run has answered
    // and as long as the last one did (when it did not, the outside address
    // of the router holding the chat port, if any); otherwise the local
    // address.
    std::string published_address() const;
    // "Vask = " + the published address.
    std::string address_caption() const;
    void RefreshLocalAddress();
    void copy_address_to_clipboard();

    // Connects and logs in when the control connection is closed, otherwise
    // disconnects.
    void ToggleFtpConnection();
    // Uploads the page file, or downloads the remote file ("To Local
    // System"); true when the copy succeeded. An upload goes to Remote Path
    // + "/" + the page file's base name.
    bool CopyPageFile();
    // Connect, write the page, copy, disconnect (only the connection made
    // here: the last step never connects again). The offline one ends with
    // the title "Offline" when the offline page went up.
    void PublishOnline();
    void PublishOffline();

    // The actions of "Online htm" and "Offline htm"; false when the page
    // could not be written (reported in the title).
    bool create_online_page();
    bool create_offline_page();

    // The chat's port mapping: its router's outside address is published
    // when the STUN server does not answer, and it hears what STUN saw.
    // Null (the default): no router.
    void set_router_address(RouterAddress* router) { router_ = router; }

    // The STUN server read at start-up ("host" or "host:port").
    const std::string& stun_server() const { return stun_server_; }

    void tab_selected(Tab tab) override;
    void unload() override;

    Socket vaskSocket1;  // FTP control connection
    Socket vaskSocket2;  // FTP data connection
    FtpClient ftp;

private:
    void ftp_log(const std::string& line) override;
    void ftp_error(const std::string& message) override;

    void connect_server_fields();
    void connect_page_buttons();
    void connect_workflow();

    bool create_page(PageKind kind, Button& button);
    PageSettings page_settings() const;
    // Of the background image name and the background colour, only the one
    // that takes effect can be edited.
    void apply_background_rule();

    void connect_and_log_in();
    void disconnect();
    void attempt_over(const char* report);
    void wait_for_delay(int seconds);
    // True when the page was written and uploaded.
    bool publish(bool (Publisher::*write_page)());
    void switch_mode();
    void check_delay_field();
    void server_closed();

    // Panel 3 is the FTP log while an action runs: a word for the user
    // waits there until the outermost action of the publisher has ended.
    class ActionScope;
    void say_after_action(std::string text);
    // The public address: asked after a login or a refresh when the box is
    // checked, while the caller goes on; then waited for, at most the
    // query's own time. A failure forgets the last public address.
    void start_public_address_query();
    void wait_for_public_address();
    void public_address_answered(const net::StunResult& result);
    // With the box clear: a private address on an online page gets one
    // note a run.
    void note_private_address(const std::string& address);
    void show_after_action();
    void connect_public_address();

    EventLoop& loop_;
    Desktop& desktop_;
    Settings& settings_;
    Shell& shell_;
    VaskPageControls& c_;
    PageSettingsControls& page_;
    bool ftp_reported_ = false;  // the FTP client reported an error since it was cleared

    net::StunClient stun_;
    std::string stun_server_;
    std::optional<std::string> public_address_;  // the last answer, while it stands
    RouterAddress* router_ = nullptr;
    bool private_note_given_ = false;
    int actions_ = 0;  // publisher actions running, nested through the loop's waits
    std::string after_action_;
};

// Counts a running action of the publisher; when the outermost one ends,
// the word waiting for panel 3 is shown.
class Publisher::ActionScope {
public:
    explicit ActionScope(Publisher& publisher) : publisher_(publisher) { ++publisher_.actions_; }
    ~ActionScope() {
        if (--publisher_.actions_ == 0) publisher_.show_after_action();
    }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

private:
    Publisher& publisher_;
};

}  // namespace vask
