// The name a screen reader announces for a box: its label by where the label
// stands in the same container, its own name where it has one, else the
// words of the control's name.
#include <gtest/gtest.h>

#include "desktop/accessible_name.h"
#include "desktop/form.h"

namespace vask {
namespace {

class AccessibleName : public ::testing::Test {
protected:
    Label& label(const std::string& caption, Geometry place, Control* in = nullptr) {
        auto& l = form.add<Label>("lbl" + std::to_string(++made), in ? in : &form);
        l.set_caption(caption);
        l.set_geometry(place);
        return l;
    }
    template <class T = TextBox>
    T& box(const std::string& name, Geometry place, Control* in = nullptr) {
        auto& b = form.add<T>(name, in ? in : &form);
        b.set_geometry(place);
        return b;
    }
    Form form{"frmTest"};
    int made = 0;
};

TEST_F(AccessibleName, TheLabelLeftOfTheBoxOnItsRowNamesIt) {
    label("Hostname:", {168, 288, 912, 264});
    auto& host = box<ComboBox>("vaskHostname", {1140, 252, 3400, 288});
    label("Password:", {240, 1548, 840, 264});
    auto& password = box("vaskPassword", {1140, 1512, 2000, 300});
    // "Delay:" stands right of the password box and left of its own box, nearer to its own.
    label("Delay:", {3456, 1548, 552, 228});
    auto& delay = box("vasktxtTimerDelayTime", {4068, 1512, 480, 300});
    EXPECT_EQ(accessible_name_of(host), "Hostname");
    EXPECT_EQ(accessible_name_of(password), "Password");
    EXPECT_EQ(accessible_name_of(delay), "Delay");
    ASSERT_NE(label_of(delay), nullptr);
    EXPECT_EQ(label_of(delay)->caption(), "Delay:");
}

TEST_F(AccessibleName, ALabelRightOfASmallBoxNamesItUnlessANearerBoxClaimsIt) {
    auto& interval = box("alivetxtKeepAliveDelay", {288, 4104, 400, 300});
    label("Minute Interval", {756, 4140, 2064, 252});
    auto& counter = box("alivetxtCounter", {288, 4464, 400, 300});
    label("Elapsed", {756, 4500, 1164, 252});
    // A box further right on the same row would have the label on its left, but further away.
    auto& hidden = box<ListBox>("alivelstTimeServerAddress", {3060, 4032, 3396, 240});
    hidden.set_visible(false);
    EXPECT_EQ(accessible_name_of(interval), "Minute Interval");
    EXPECT_EQ(accessible_name_of(counter), "Elapsed");
    EXPECT_EQ(label_of(hidden), nullptr);
}

TEST_F(AccessibleName, ALabelAboveNamesTheBoxUnderItWhenItNamesNoneOnItsRow) {
    label("Address :", {72, 504, 1020, 300});
    auto& address = box<ComboBox>("chattxtIPAddress", {1152, 480, 1980, 288});
    // Just under "Address :", which names the combo box on its row.
    auto& receive = box("chattxtReceive", {180, 972, 7248, 1848});
    label("Notes", {180, 2900, 1000, 200});
    auto& notes = box("txtNotes", {180, 3150, 7248, 900});
    EXPECT_EQ(accessible_name_of(address), "Address");
    EXPECT_EQ(label_of(receive), nullptr);
    EXPECT_EQ(accessible_name_of(receive), "Receive");
    EXPECT_EQ(accessible_name_of(notes), "Notes");
}

TEST_F(AccessibleName, OnlyLabelsOfTheSameContainerCountAndOnlyNearOnes) {
    auto& frame = form.add<Frame>("fraInfo", &form);
    frame.set_caption("System Information");
    frame.set_geometry({108, 684, 4668, 2856});
    label("Outside:", {100, 300, 900, 264});          // in the form, not the frame
    auto& inner = box("txtInner", {1140, 288, 2000, 300}, &frame);
    label("Far away:", {100, 1200, 300, 264}, &frame);  // on the row, but too far left
    auto& far = box("txtFarBox", {2000, 1200, 1000, 300}, &frame);
    EXPECT_EQ(label_of(inner), nullptr);
    EXPECT_EQ(label_of(far), nullptr);
    // Not the frame's caption: the words of the control's name.
    EXPECT_EQ(accessible_name_of(inner), "Inner");
    EXPECT_EQ(accessible_name_of(far), "Far Box");
}

TEST_F(AccessibleName, AnOwnNameComesFirst) {
    label("Messages :", {144, 2124, 1000, 264});
    auto& first = box("httptxtHtmMessage1", {1200, 2088, 5400, 300});
    auto& second = box("httptxtHtmMessage2", {1500, 2424, 5100, 300});
    second.accessible_name = "Message 2";
    EXPECT_EQ(accessible_name_of(first), "Messages");
    EXPECT_EQ(accessible_name_of(second), "Message 2");
}

TEST(AccessibleNameWords, FromCaptionsAndControlNames) {
    EXPECT_EQ(name_from_caption("IP Address:"), "IP Address");
    EXPECT_EQ(name_from_caption("Address : "), "Address");
    EXPECT_EQ(name_from_caption("  Minute Interval"), "Minute Interval");
    EXPECT_EQ(name_from_caption(":"), "");
    EXPECT_EQ(name_from_control_name("chattxtReceive"), "Receive");
    EXPECT_EQ(name_from_control_name("vaskIPAddress"), "IP Address");
    EXPECT_EQ(name_from_control_name("alivetxtTimeServerName"), "Time Server Name");
    EXPECT_EQ(name_from_control_name("httptxtHtmMessage2"), "Htm Message 2");
    EXPECT_EQ(name_from_control_name("lowercase"), "lowercase");
}

}  // namespace
}  // namespace vask
