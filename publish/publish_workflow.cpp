// Publishing on the "Vask" page: connecting with its probe and delay,
// copying the page file, and the one-click online and offline sequences.
#include "app/settings_loader.h"
#include "desktop/controls.h"
#include "desktop/trim.h"
#include "publish/delay_text.h"
#include "publish/publisher.h"
#include "publish/remote_name.h"

namespace vask {

namespace {
using Scope = Shell::PointerScope;
}  // namespace

void Publisher::connect_workflow() {
    c_.vaskcmdActionButton->on_click = [this] { ToggleFtpConnection(); };
    c_.vaskcmdCopyButton->on_click = [this] { CopyPageFile(); };
    c_.vaskcmdAutomaticOn->on_click = [this] { PublishOnline(); };
    c_.vaskcmdAutomaticOff->on_click = [this] { PublishOffline(); };
    c_.vaskcmdSave->on_click = [this] { store_setting_rows(settings_, *c_.page, vask_page_keys()); };
    c_.vaskchkManual->on_click = [this] { switch_mode(); };
    c_.vasktxtTimerDelayTime->on_change = [this] { check_delay_field(); };
    c_.vaskTimer1->on_timer = [this] { c_.vaskTimer1->set_enabled(false); };
    vaskSocket1.on_peer_closed = [this](int) { server_closed(); };
}

void Publisher::reset_connect_button() {
    c_.vaskcmdActionButton->set_caption("Connect");
    c_.vaskcmdActionButton->set_default(true);
    c_.vaskcmdActionButton->set_enabled(false);
}

// The Connect button as it returns to "Connect" after an attempt.
void Publisher::attempt_over(const char* report) {
    c_.vaskcmdActionButton->set_enabled(true);
    c_.vaskcmdActionButton->set_default(true);
    shell_.set_busy_pointer(Scope::Window, false);
    if (report) shell_.report_error(report);
}

// The delay between the probe and the real connection: vaskTimer1 runs once.
void Publisher::wait_for_delay(int seconds) {
    Timer& timer = *c_.vaskTimer1;
    timer.set_interval(seconds * 1000);
    timer.set_enabled(true);
    loop_.wait_until([&timer] { return !timer.running(); }, -1);
}

void Publisher::connect_and_log_in() {
    ActionScope action(*this);
    VaskPageControls& c = c_;
    c.vaskcmdActionButton->set_enabled(false);
    c.vaskcmdActionButton->set_default(false);
    shell_.set_busy_pointer(Scope::Window, true);
    std::string server = trim_blanks(c.vaskHostname->text());
    if (server.empty()) server = trim_blanks(c.vaskIPAddress->text());

    // A connection that failed with a report of the client's own (a reply too
    // long, a server that went silent) keeps that report: the general one
    // would only hide what happened.
    auto connect = [&] {
        ftp_reported_ = false;
        return ftp.FtpConnect(server);
    };
    auto connect_failed = [&] { attempt_over(ftp_reported_ ? nullptr : "Unable to connect to remote host"); };

    // The probe: a connection that only waits for the greeting.
    if (!connect()) return connect_failed();
    shell_.set_status_panel(1, "Start Delay");
    loop_.do_events();
    vaskSocket1.disconnect();
    loop_.do_events();

    std::optional<int> delay = delay_seconds(c.vasktxtTimerDelayTime->text(), kMinDelay, kMaxDelay);
    if (!delay) {
        attempt_over("Specify a Delay amount between 1 - 20");
        c.vasktxtTimerDelayTime->set_focus();
        return;
    }
    wait_for_delay(*delay);
    shell_.set_status_panel(1, "End Delay");
    loop_.do_events();

    if (!connect()) return connect_failed();
    if (!ftp.FtpLogin(trim_blanks(c.vaskUserName->text()), trim_blanks(c.vaskPassword->text()))) {
        vaskSocket1.disconnect();
        return attempt_over(nullptr);  // the client has reported a refusal
    }
    shell_.set_busy_pointer(Scope::Window, false);
    // With "Publish Public Address" checked the STUN query runs while PWD
    // goes out; the caption (and a page written next) waits for its answer.
    start_public_address_query();
    ftp.FtpPrintWorkingDirectory();
    wait_for_public_address();
    c.vaskcmdActionButton->set_caption("Disconnect");
    shell_.set_status_panel(1, "Connected");
    shell_.show_address_caption(address_caption());
    c.vaskcmdActionButton->set_enabled(true);
    c.vaskcmdCopyButton->set_enabled(true);
}

void Publisher::disconnect() {
    vaskSocket1.disconnect();
    c_.vaskcmdActionButton->set_caption("Connect");
    shell_.set_status_panel(1, "Disconnected");
    c_.vaskcmdActionButton->set_default(true);
    c_.vaskcmdCopyButton->set_enabled(false);
}

bool Publisher::publish(bool (Publisher::*write_page)()) {
    ActionScope action(*this);
    c_.vaskcmdAutomaticOn->set_enabled(false);
    c_.vaskcmdAutomaticOff->set_enabled(false);
    shell_.set_busy_pointer(Scope::Application, true);
    // Each step runs whatever the one before did; steps report their own failures.
    ToggleFtpConnection();
    const bool connected = vaskSocket1.connected();
    const bool written = (this->*write_page)();
    const bool upload = !c_.vaskchkLocalTransfer->value();
    const bool copied = CopyPageFile();
    // The closing step only ends the connection this publish made, also when
    // the server dropped it on the way; it never connects and logs in again.
    if (connected || vaskSocket1.connected()) disconnect();
    shell_.set_busy_pointer(Scope::Application, false);
    c_.vaskcmdAutomaticOn->set_enabled(true);
    c_.vaskcmdAutomaticOff->set_enabled(true);
    return written && upload && copied;
}

void Publisher::switch_mode() {
    bool manual = c_.vaskchkManual->checked();
    if (!manual && c_.vaskcmdActionButton->caption() == "Disconnect") ToggleFtpConnection();
    c_.vaskPicture3->set_visible(!manual);
    c_.vaskPicture1->set_visible(manual);
}

void Publisher::check_delay_field() {
    if (is_number_in_range(c_.vasktxtTimerDelayTime->text(), 1, 60)) return;
    desktop_.message_box({"Delay does not contain a valid number...  1 - 60", "Vask"});
}

// The server closed the control connection.
void Publisher::server_closed() {
    vaskSocket1.disconnect();
    c_.vaskcmdActionButton->set_caption("Connect");
    c_.vaskcmdActionButton->set_default(true);
    c_.vaskcmdCopyButton->set_enabled(false);
    shell_.report_error("Remote server closed control connection");
}

void Publisher::ToggleFtpConnection() {
    if (vaskSocket1.connected()) disconnect();
    else connect_and_log_in();
}

bool Publisher::CopyPageFile() {
    c_.vaskcmdCopyButton->set_enabled(false);
    shell_.set_busy_pointer(Scope::Window, true);
    const FtpType type = c_.vaskchkBinaryTransfer->value() == 1 ? FtpType::binary : FtpType::ascii;
    const FtpMode mode = c_.vaskchkPassive->value() == 1 ? FtpMode::passive : FtpMode::active;
    std::string local = trim_blanks(c_.vasktxtLocalFile->text());
    std::string remote = trim_blanks(c_.vasktxtRemoteFile->text());
    bool copied = true;
    if (c_.vaskchkLocalTransfer->value()) {
        if (!ftp.FtpRetrieveFile(remote, local, type, mode)) {
            copied = false;
            shell_.set_busy_pointer(Scope::Window, false);
            shell_.report_error("Could not copy remote file");
        }
    } else if (!ftp.FtpStoreFile(local, upload_remote_name(remote, local), type, mode)) {
        copied = false;
        shell_.set_busy_pointer(Scope::Window, false);
        shell_.report_error("Could not copy HTM file");
    }
    c_.vaskcmdCopyButton->set_enabled(true);
    shell_.set_busy_pointer(Scope::Window, false);
    return copied;
}

void Publisher::PublishOnline() { publish(&Publisher::create_online_page); }

void Publisher::PublishOffline() {
    // "Offline" only over an offline page that went up; otherwise the title
    // keeps the report of what failed.
    if (publish(&Publisher::create_offline_page)) shell_.set_title("Offline");
}

}  // namespace vask
