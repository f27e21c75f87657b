// The chat's texts: the messages as bytes, received bytes as text to show,
// the bounded receive box and the numbers of the port and time-out boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/chat_text.h"
#include "desktop/controls.h"
#include "desktop/headless_desktop.h"

namespace vask {
namespace {

TEST(ChatText, MessagesAreTheComposedBytesInWindows1252) {
    const std::string stamp = "3:04:06 PM Wednesday, December 9, 2026";
    struct Case {
        std::string got, expected;
    };
    const std::vector<Case> cases = {
        {typed_line_message("Ann", "hi"), "Ann ... hi\r\n"},
        {typed_line_message("Ann", ""), "Ann ... \r\n"},
        {typed_line_message("", "x"), " ... x\r\n"},
        {hello_message("Ann"), "Ann ... Hello...\r\n"},
        {time_message("Ann", stamp), "Ann ... The Time is " + stamp + "\r\n"},
        {goodbye_message("Ann", stamp), "Ann ...  Say'ing goodbye at  " + stamp + "\r\n"},
        {greeting_first_message("Ann", stamp),
         " ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ \r\nAnn ...  Say'ing hello at  " + stamp +
             "\r\n"},
        {greeting_second_message("Ann", "10.0.0.5"), "Ann ...  IP =  10.0.0.5\r\n"},
        // UTF-8 of the controls becomes single bytes; what the code page
        // lacks becomes "?".
        {typed_line_message("Zo\xC3\xAB", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE4\xB8\xAD"),
         "Zo\xEB ... \x80 \x93q\x94 ?\r\n"},
        // A date in another language keeps its letters.
        {time_message("A", "mercredi 9 d\xC3\xA9" "cembre 2026"),
         "A ... The Time is mercredi 9 d\xE9" "cembre 2026\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(typed_line_message("Ann", "hi").size(), 12u);
}

TEST(ChatText, StampIsTheUsersTimeABlankAndTheLongDate) {
    HeadlessDesktop desktop;
    desktop.fixed_now = std::chrono::system_clock::from_time_t(1796828646);
    EXPECT_EQ(ChatStamp(desktop),
              desktop.time_text(desktop.fixed_now) + " " + desktop.long_date_text(desktop.fixed_now));
}

TEST(ChatText, ReceivedBytesShowAsSafeText) {
    struct Case {
        std::string bytes, shown;
    };
    const std::vector<Case> cases = {
        {"plain text\r\n\twith a tab", "plain text\r\n\twith a tab"},
        {std::string("a\0b", 3), "a\xE2\x90\x80" "b"},            // NUL: a visible picture, not the end
        {"\x1b[31mred", "\xE2\x90\x9B[31mred"},                    // no escape sequence reaches the box
        {"\x07\x08\x0c\x7f", "\xE2\x90\x87\xE2\x90\x88\xE2\x90\x8C\xE2\x90\xA1"},
        {"\x80\x93\xe9\xff", "\xE2\x82\xAC\xE2\x80\x9C\xC3\xA9\xC3\xBF"},  // Windows-1252
        // The five bytes the code page leaves undefined.
        {"\x81\x8d\x8f\x90\x9d", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(chat_display_text(c.bytes), c.shown);
    // Every byte value gives well-formed UTF-8 with no control but CR, LF, tab.
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    const std::string shown = chat_display_text(all);
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto b = static_cast<unsigned char>(shown[i]);
        if (b < 0x20) {
            EXPECT_TRUE(b == '\t' || b == '\n' || b == '\r') << int(b);
        }
        EXPECT_NE(b, 0x7F);
        // U+0080-U+009F would be C2 80 - C2 9F.
        if (b == 0xC2 && i + 1 < shown.size()) {
            EXPECT_GE(static_cast<unsigned char>(shown[i + 1]), 0xA0);
        }
    }
}

TEST(ChatText, TheReceiveBoxKeepsTheNewestTextWithinItsLimit) {
    TextBox box("chattxtReceive", nullptr);
    box.multi_line = true;
    const std::string line = "Bob ... a line of chat that is not too short\r\n";
    size_t added = 0;
    while (added < 3 * kReceiveLimitBytes) {
        append_to_receive_box(box, line);
        added += line.size();
        ASSERT_LE(box.text().size(), kReceiveLimitBytes);
    }
    // Cut after a line end: the box starts with a whole line and ends with the newest.
    EXPECT_EQ(box.text().compare(0, line.size(), line), 0);
    EXPECT_EQ(box.text().compare(box.text().size() - line.size(), line.size(), line), 0);
    EXPECT_GE(box.text().size(), kReceiveKeepBytes);
    EXPECT_EQ(box.sel_start(), 0);
    EXPECT_EQ(box.sel_length(), int(box.text().size()));

    // Without line ends the cut still falls between characters.
    TextBox wide("chattxtReceive", nullptr);
    const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";  // 4 x 3 bytes
    for (size_t i = 0; i < kReceiveLimitBytes / euros.size() + 1000; ++i) append_to_receive_box(wide, euros);
    EXPECT_LE(wide.text().size(), kReceiveLimitBytes);
    EXPECT_EQ(wide.text().size() % 3, 0u);
    EXPECT_EQ(wide.text().substr(0, 3), "\xE2\x82\xAC");

    // A single piece larger than the box keeps its newest part.
    TextBox big("chattxtReceive", nullptr);
    append_to_receive_box(big, "old\r\n");
    std::string huge(2 * kReceiveLimitBytes, 'x');
    huge += "END";
    append_to_receive_box(big, huge);
    EXPECT_LE(big.text().size(), kReceiveLimitBytes);
    EXPECT_EQ(big.text().substr(big.text().size() - 3), "END");
    EXPECT_EQ(big.text().find("old"), std::string::npos);
}

TEST(ChatText, PortsAndTimeOutsAreWholeNumbers) {
    struct Case {
        std::string text;
        int min, max;
        std::optional<int> value;
    };
    const std::vector<Case> cases = {
        {"12480", 1, 30000, 12480}, {"1", 1, 30000, 1},          {"30000", 1, 30000, 30000},
        {"0", 1, 30000, {}},        {"30001", 1, 30000, {}},      {"12480.5", 1, 30000, {}},
        {"12480.0", 1, 30000, {}},  {"1e3", 1, 30000, {}},        {"+5", 1, 30000, {}},
        {"-5", 1, 30000, {}},       {"abc", 1, 30000, {}},        {"", 1, 30000, {}},
        {" 5", 1, 30000, {}},       {"99999999999999", 1, 30000, {}}, {"007", 2, 60, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(whole_number(c.text, c.min, c.max), c.value) << c.text;
}

}  // namespace
}  // namespace vask
