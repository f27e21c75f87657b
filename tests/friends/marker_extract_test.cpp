// The text functions of the friend lookup: reading a marker's value, and
// splitting a page address into host and path.
#include <gtest/gtest.h>

#include <string>

#include "friends/friend_page.h"
#include "friends/marker_extract.h"

namespace vask {
namespace {

using namespace std::string_literals;

// One Extract call: the text searched, the name with its "<!" prefix, and the expected value.
struct ExtractCase {
    const char* what;
    std::string text;
    std::string name;
    std::string value;
};

// The name is matched without regard to case, as a prefix, at its first occurrence. The value runs
// from the next "=" to the next ">", and spaces are trimmed at both ends while tabs stay. An empty
// result stands for both a missing marker and an empty value.
TEST(Extract, TakesTheValueAfterTheNameBetweenItsDelimiters) {
    const ExtractCase cases[] = {
        {"plain marker", "<!STATUS=ONLINE>\r\n", "<!STATUS", "ONLINE"},
        {"name in other letter case, value trimmed", "xx<!status = ONLINE >yy", "<!STATUS", "ONLINE"},
        {"name asked in lower case", "<!STATUS=ONLINE>", "<!status", "ONLINE"},
        {"no = before the >: the next = anywhere after the name", "<!STATUS>\r\n<!TIME=5>", "<!STATUS", "5"},
        {"no > after the =", "<!STATUS=ONLINE", "<!STATUS", ""},
        {"empty value", "<!IP=>", "<!IP", ""},
        {"only spaces", "<!IP=   >", "<!IP", ""},
        {"name missing", "<!TIME=5>", "<!STATUS", ""},
        {"no = at all", "<!STATUS ONLINE>", "<!STATUS", ""},
        {"first occurrence wins", "<!USER=ann>\r\n<!USER=bob>", "<!USER", "ann"},
        {"tabs and inner spaces stay", "<!TIME=\t3:04 PM  Monday >", "<!TIME", "\t3:04 PM  Monday"},
        {"a longer name found in a shorter one's place", "<!IPX=1><!IP=2>", "<!IP", "1"},
        {"NULs neither end the text nor the search", "\0\0<!STATUS\0=ON\0LINE>"s, "<!STATUS", "ON\0LINE"s},
        {"the value may span lines", "<!USER=jo\r\ne>", "<!USER", "jo\r\ne"},
        {"text after the marker in the same line", "junk <!IP=1.2.3.4> junk", "<!IP", "1.2.3.4"},
        {"empty text", "", "<!STATUS", ""},
        {"accented letters fold as the code page does", "<!caf\xc3\xa9=1>", "<!CAF\xc3\x89", "1"},
    };
    for (const ExtractCase& c : cases)
        EXPECT_EQ(Extract(c.text, c.name, "=", ">"), c.value) << c.what;
}

// The delimiters are matched exactly, unlike the name, and an empty delimiter gives "".
TEST(Extract, DelimitersAreExactAndMayNotBeEmpty) {
    EXPECT_EQ(Extract("<!A=1]", "<!A", "=", "]"), "1");
    // The lower-case name would match, but no "]" follows it, so the result is empty.
    EXPECT_EQ(Extract("<!A=1>", "<!a", "=", "]"), "");
    EXPECT_EQ(Extract("<!A=1>", "<!A", "", ">"), "");
    EXPECT_EQ(Extract("<!A=1>", "<!A", "=", ""), "");
    // Equal delimiters: the end stands on the beginning, nothing is between.
    EXPECT_EQ(Extract("<!A=1=", "<!A", "=", "="), "");
}

// Upper-casing keeps the byte count, so a position found in the upper-cased copy is the same
// position in the original.
TEST(UpperCaseForSearch, KeepsEveryByteInItsPlace) {
    // ASCII, Latin-1 letters, s/z caron, oe and y diaeresis; the division
    // sign, sharp s and bytes that are no UTF-8 stay as they are.
    const std::string text = "ab\xc3\xa0\xc3\xbe\xc3\xb7\xc3\x9f\xc5\xa1\xc5\xbe\xc5\x93\xc3\xbf\xff\xc3";
    const std::string upper = upper_case_for_search(text);
    EXPECT_EQ(upper, "AB\xc3\x80\xc3\x9e\xc3\xb7\xc3\x9f\xc5\xa0\xc5\xbd\xc5\x92\xc5\xb8\xff\xc3");
    EXPECT_EQ(upper.size(), text.size());
}

struct AddressCase {
    const char* address;
    const char* host;
    const char* path;
};

// The host is what lies between the first "//" and the next "/", and the path runs from that slash
// to the end. Without "//" both are empty, a port stays in the host, and the scheme is not
// checked.
TEST(ExtractHostAndPath, SplitAtTheFirstSlashAfterTheTwoSlashes) {
    const AddressCase cases[] = {
        {"http://host/a/b.htm", "host", "/a/b.htm"},
        {"http://host", "host", ""},
        {"http://host/", "host", "/"},
        {"host/a.htm", "", ""},
        {"http://", "", ""},
        {"http:///a.htm", "", "/a.htm"},
        {"http://host:81/a.htm", "host:81", "/a.htm"},
        {"ftp://host/~joe/vask.htm", "host", "/~joe/vask.htm"},
        {"//host/x", "host", "/x"},
        {"http://host/a//b", "host", "/a//b"},
        {"", "", ""},
        {"http:/host/a.htm", "", ""},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(ExtractHost(c.address), c.host) << c.address;
        EXPECT_EQ(ExtractPath(c.address), c.path) << c.address;
    }
}

// A status page as the publisher writes it: the markers at its head.
std::string status_page(const std::string& status, const std::string& ip) {
    // Only the status and IP vary between calls; the other three markers are fixed.
    return "<!STATUS=" + status + ">\r\n<!TIME=3:04:06 PM Wednesday, December 9, 2026>\r\n<!IP=" + ip +
           ">\r\n<!USER=joe>\r\n<!VERSION=2.2>\r\n<HTML>\r\n<P>joe is currently online\r\n</HTML>\r\n";
}

// The ONLINE line has three spaces before the IP. The OFFLINE line has two spaces and no IP, and
// the address is filled only when the status is ONLINE.
TEST(FriendPage, OnlineAndOfflineLinesWithTheirSpacing) {
    FriendPage online = read_friend_page(status_page("ONLINE", "1.2.3.4"));
    EXPECT_EQ(online.status, FriendPage::Status::online);
    EXPECT_EQ(online.line, "joe is ONLINE   1.2.3.4  Since  3:04:06 PM Wednesday, December 9, 2026");
    EXPECT_EQ(online.address, "1.2.3.4");

    FriendPage offline = read_friend_page(status_page("OFFLINE", "127.0.0.1"));
    EXPECT_EQ(offline.status, FriendPage::Status::offline);
    EXPECT_EQ(offline.line, "joe is OFFLINE  Since  3:04:06 PM Wednesday, December 9, 2026");
    EXPECT_EQ(offline.address, "");  // the IP marker is not read
}

// Only ONLINE or OFFLINE, exactly in capitals, count as a status. Anything else, including an
// empty value or a page with no marker, is invalid and gives the fixed error line.
TEST(FriendPage, OnlyTheTwoWordsInCapitalsAreAStatus) {
    for (const char* status : {"Online", "online", "OFFLINE!", "", "AWAY"}) {
        FriendPage page = read_friend_page(status_page(status, "1.2.3.4"));
        EXPECT_EQ(page.status, FriendPage::Status::invalid) << status;
        EXPECT_EQ(page.line, "Error cannot find a valid ONLINE or OFFLINE Web Page..") << status;
    }
    EXPECT_EQ(read_friend_page("<html>not found</html>").status, FriendPage::Status::invalid);
}

// Headers ahead of the marker do no harm. A missing user, IP or time reads as empty, and the line
// keeps its fixed words and spacing around them.
TEST(FriendPage, MissingMarkersAreEmptyNotAnError) {
    FriendPage page = read_friend_page("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<!STATUS=ONLINE>");
    EXPECT_EQ(page.status, FriendPage::Status::online);
    // Three spaces, the empty IP and two spaces give the five spaces before "Since".
    EXPECT_EQ(page.line, " is ONLINE     Since  ");
    EXPECT_EQ(page.address, "");
}

}  // namespace
}  // namespace vask
