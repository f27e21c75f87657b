#pragma once
// The controls of the "Vask" page: server fields, options, publish buttons.
// The status bar on it belongs to the window (ShellControls).
#include "desktop/controls.h"

namespace vask {

struct VaskPageControls {
    TabPage* page = nullptr;
    Image* vaskimgIcn = nullptr;
    Frame* vaskfraRemoteFrame = nullptr;
    Label* vasklblLabel1 = nullptr;
    ComboBox* vaskHostname = nullptr;
    Label* vasklblLabel2 = nullptr;
    TextBox* vaskIPAddress = nullptr;
    Label* vasklblLabel3 = nullptr;
    TextBox* vaskUserName = nullptr;
    Label* vasklblLabel4 = nullptr;
    TextBox* vaskPassword = nullptr;
    Label* vasklblTimerDelayTime = nullptr;
    TextBox* vasktxtTimerDelayTime = nullptr;
    Label* vasklblLabel5 = nullptr;
    TextBox* vasktxtLocalFile = nullptr;
    Label* vasklblLabel6 = nullptr;
    TextBox* vasktxtRemoteFile = nullptr;
    CheckBox* vaskchkManual = nullptr;
    CheckBox* vaskchkTray = nullptr;  // the window's: it shows cmdTray
    CheckBox* vaskchkAutoOnline = nullptr;
    CheckBox* vaskchkAutoOffline = nullptr;
    CheckBox* vaskchkBinaryTransfer = nullptr;
    CheckBox* vaskchkPassive = nullptr;    // data connections made by us (EPSV/PASV)
    CheckBox* vaskchkTLS = nullptr;        // FTP over TLS
    CheckBox* vaskchkPublicIP = nullptr;   // publish the address a STUN server sees
    Frame* vaskPicture3 = nullptr;
    Button* vaskcmdAutomaticOn = nullptr;
    Button* vaskcmdAutomaticOff = nullptr;
    Frame* vaskPicture1 = nullptr;
    Button* vaskcmdActionButton = nullptr;
    Button* vaskcmdCreateHTM = nullptr;
    Button* vaskcmdCreateOUTHTM = nullptr;
    Button* vaskcmdCopyButton = nullptr;
    Frame* vaskPicture4 = nullptr;
    Button* vaskcmdSave = nullptr;
    Button* vaskcmdRefreshIP = nullptr;
    Frame* vaskfraTransferFrame = nullptr;
    OptionButton* vaskchkLocalTransfer = nullptr;
    OptionButton* vaskchkRemoteTransfer = nullptr;
    Timer* vaskTimer1 = nullptr;
};

}  // namespace vask
