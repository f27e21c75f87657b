// What a screen reader calls each box of the window: its own label, never
// the caption of the frame around it.
#include <gtest/gtest.h>

#include <map>

#include "desktop/accessible_name.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

using AccessibleNames = WindowTest;

TEST_F(AccessibleNames, EveryBoxOfEveryPageIsNamedByItsLabel) {
    start();
    const std::map<std::string, std::string> expected = {
        {"vaskHostname", "Hostname"},
        {"vaskIPAddress", "IP Address"},
        {"vaskUserName", "Username"},
        {"vaskPassword", "Password"},
        {"vasktxtTimerDelayTime", "Delay"},
        {"vasktxtLocalFile", "HTM File"},
        {"vasktxtRemoteFile", "Remote Path"},
        {"kelutxtHostname", "Address"},
        {"kelutxtName", "Button Name"},
        {"chattxtIPAddress", "Address"},
        {"chattxtName", "Name"},
        {"chattxtReceive", "Receive"},
        {"chattxtSend", "Send"},
        {"chattxtTimeout", "Timeout"},
        {"chattxtPort", "Port"},
        {"alivelstTimeServer", "Time Server"},
        {"alivetxtTimeServerName", "Time Server Name"},
        {"alivetxtTimeServerAddress", "Time Server Address"},
        {"alivetxtKeepAliveDelay", "Minute Interval"},
        {"alivetxtCounter", "Elapsed"},
        {"httptxtHostname", "Address"},
        {"httptxtSourceView", "Source View"},
        {"httpBgFileName", "Background Image File"},
        {"httptxtHtmBgColor", "Background Color"},
        {"httptxtHtmTitleColor", "Title Color"},
        {"httptxtHtmTextColor", "Text Color"},
        {"httptxtHtmBaseColor", "Message Color"},
        {"httptxtHtmMessage1", "Messages"},
        {"httptxtHtmMessage2", "Message 2"},
        {"httptxtHtmMessage3", "Message 3"},
        {"httptxtHtmMessage4", "Message 4"},
        {"abouttxtHelpWindow", "Help Window"},
    };
    std::map<std::string, std::string> named;
    // Walks every control of the form, and names only the kinds that take a label.
    for (const auto& owned : window->form.controls()) {
        const Control& control = *owned;
        if (!is_labelled_kind(control.kind())) continue;
        std::string name = accessible_name_of(control);
        EXPECT_FALSE(name.empty()) << control.name();
        // Never the caption of the frame it sits in.
        const Control* frame = control.parent();
        // Compared only when the parent is a frame with a non-empty caption.
        if (frame && frame->kind() == ControlKind::Frame && !frame->caption().empty()) {
            EXPECT_NE(name, frame->caption()) << control.name();
        }
        named[control.name()] = name;
    }
    // operator[] yields an empty name for a control that was never recorded, so a missing box
    // fails the comparison instead of throwing.
    for (const auto& [control, name] : expected) EXPECT_EQ(named[control], name) << control;
}

}  // namespace
}  // namespace vask::test
