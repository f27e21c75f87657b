/*
 * Builds the publisher over the shared services and the page controls, then hooks up every group
 * of control handlers. Its FtpReports overrides send each FTP log line to panel 3 and mark errors,
 * so connect_and_log_in does not add its general report on top.
 */
#include "publish/publisher.h"

#include "app/settings_keys.h"

namespace vask {

namespace {
constexpr int kLogPanel = 3;
}  // namespace

Publisher::Publisher(const SubsystemServices& services, VaskPageControls& controls,
                     PageSettingsControls& page_settings)
    : vaskSocket1(services.loop),
      vaskSocket2(services.loop),
      ftp(services.loop, vaskSocket1, vaskSocket2, *this),
      loop_(services.loop),
      desktop_(services.desktop),
      settings_(services.settings),
      shell_(services.shell),
      c_(controls),
      page_(page_settings),
      stun_(services.loop),
      stun_server_(services.settings.ReadSetting(kStunServerKey, kDefaultStunServer)) {
    // The handlers are set only after every member has been initialised, because they use those
    // members.
    connect_server_fields();
    connect_page_buttons();
    connect_workflow();
    connect_public_address();
}

void Publisher::ftp_log(const std::string& line) { shell_.set_status_panel(kLogPanel, line); }

void Publisher::ftp_error(const std::string& message) {
    // A failed connection that already reported here keeps this message instead of "Unable to
    // connect to remote host".
    ftp_reported_ = true;
    shell_.report_error(message);
}

void Publisher::tab_selected(Tab tab) {
    // Showing the HTTP tab re-applies the rule, so which background field can be edited matches
    // the checkbox.
    if (tab == Tab::Http) apply_background_rule();
}

void Publisher::unload() {
    // Only sockets that report a connection (or, for the data socket, a
    // listener) are asked to close; nothing is reported.
    if (vaskSocket1.connected()) vaskSocket1.disconnect();
    if (vaskSocket2.listening() && vaskSocket2.connected()) vaskSocket2.disconnect();
}

}  // namespace vask
