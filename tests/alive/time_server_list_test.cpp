// "TimeServer.txt" read as pairs of lines: address, then the name shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alive/time_server_list.h"

namespace vask {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairs(std::string_view bytes) {
    Pairs out;
    // Flattens each parsed entry into an (address, name) pair so the cases compare with plain
    // brace lists.
    for (const auto& entry : parse_time_server_list(bytes)) out.emplace_back(entry.address, entry.name);
    return out;
}

TEST(TimeServerList, ReadsPairsOfLines) {
    struct Case {
        const char* what;
        std::string bytes;
        Pairs expected;
    };
    const Case cases[] = {
        {"two servers, CR LF",
         "192.0.2.10\r\nExample One\r\n192.0.2.20\r\nExample Two\r\n",
         {{"192.0.2.10", "Example One"}, {"192.0.2.20", "Example Two"}}},
        {"no line end after the last name", "a.example\r\nA", {{"a.example", "A"}}},
        {"LF alone and a lone CR end lines too", "a\nA\rb\r\nB\n", {{"a", "A"}, {"b", "B"}}},
        {"an address without its name is left out", "a\r\nA\r\nb\r\n", {{"a", "A"}}},
        {"a blank line pairs with the next", "a\r\n\r\nb\r\nB\r\n", {{"a", ""}, {"b", "B"}}},
        {"lines are taken whole",
         " \"t.example\", 1 \r\nName, with \"quotes\"\t\r\n",
         {{" \"t.example\", 1 ", "Name, with \"quotes\"\t"}}},
        {"Windows-1252 text",
         "t.example\r\nZ\xfcrich \x80\r\n",
         {{"t.example", "Z\xc3\xbcrich \xe2\x82\xac"}}},
        {"empty file", "", {}},
        {"one line only", "t.example", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pairs(c.bytes), c.expected) << c.what;
}

TEST(TimeServerList, BinaryBytesAreTextNotTrouble) {
    // The length is given explicitly because the embedded NUL would otherwise end the string at
    // "a".
    std::string bytes("a\0b\r\n\xff\xfe\r\n", 9);
    Pairs got = pairs(bytes);
    ASSERT_EQ(got.size(), 1u);
    // The NUL stays inside the address instead of ending it.
    EXPECT_EQ(got[0].first, std::string("a\0b", 3));
    // Each of the two high bytes becomes its own two-byte UTF-8 sequence.
    EXPECT_EQ(got[0].second, "\xc3\xbf\xc3\xbe");
}

}  // namespace
}  // namespace vask
