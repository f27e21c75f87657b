#pragma once
// The publisher: the "Vask" page and the page settings of the "HTTP" page.
// It owns the FTP sockets (vaskSocket1 for control, vaskSocket2 for data)
// and the FTP client over them, the server fields and their rules, the local
// address and its caption, the status page buttons, the connect-with-delay,
// the copy, and the one-click online and offline sequences.
//
// Its named operations are what the window calls at start-up, from the tray
// menu and at Exit; everything else is the handlers of its own controls.
#include <string>

#include "app/pages/http_controls.h"
#include "app/pages/vask_controls.h"
#include "app/subsystem.h"
#include "net/socket.h"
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

    // The address this program publishes: the local end of the control
    // connection, or this host's address while it is closed; and the caption
    // "Vask = " + that address.
    std::string local_address() const;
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

    EventLoop& loop_;
    Desktop& desktop_;
    Settings& settings_;
    Shell& shell_;
    VaskPageControls& c_;
    PageSettingsControls& page_;
    bool ftp_reported_ = false;  // the FTP client reported an error since it was cleared
};

}  // namespace vask
