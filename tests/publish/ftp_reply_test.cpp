#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/ftp_reply.h"

namespace vask {
namespace {

using namespace std::literals;

TEST(FtpReply, CodeIsWhatTheFirstThreeCharactersReadAs) {
    struct Case {
        std::string_view line;
        int code;
    } cases[] = {
        {"220 Service ready\r\n", 220},
        {"220-Welcome\r\n", 220},
        {"2201 more digits", 220},  // only three characters count
        {" 22 indented", 22},
        {"  5", 5},
        {"2a0 letter inside", 2},
        {"Hello", 0},
        {"", 0},
        {"\x00\xff\x80"sv, 0},
        {"-12", -12},
        {"+22", 22},
        {"1e2", 100},  // an exponent belongs to a number
        {"2.5", 2},    // halves go to the even neighbour
        {"3.5", 4},
        {".5x", 0},
        {"9e9", 0},  // too large for a code at all
    };
    for (const Case& c : cases) EXPECT_EQ(ftp_reply_code(c.line), c.code) << '"' << c.line << '"';
}

TEST(FtpReply, TextIsWhatFollowsTheFirstBlank) {
    EXPECT_EQ(ftp_reply_text("230 User logged in, proceed.\r\n"), "User logged in, proceed.");
    EXPECT_EQ(ftp_reply_text("220-first line\n"), "line");  // the dash is no blank
    EXPECT_EQ(ftp_reply_text("NoBlankAtAll\r\n"), "NoBlankAtAll");
    EXPECT_EQ(ftp_reply_text("226 \r\n"), "");
}

TEST(FtpReply, MultiLineStartsWithADashAsFourthCharacter) {
    EXPECT_TRUE(ftp_starts_multiline("220-Welcome"));
    EXPECT_FALSE(ftp_starts_multiline("220 Welcome"));
    EXPECT_FALSE(ftp_starts_multiline("22-"));
    EXPECT_TRUE(ftp_starts_multiline("abc-no code"));
}

TEST(FtpReply, DirectoryOfA257Reply) {
    struct Case {
        const char* text;
        const char* directory;
    } cases[] = {
        {"\"/www/site\" is the current directory", "/www/site"},
        {"\"/\" is current", "/"},
        {"\"/my dir\" is current", "/m"},  // a blank inside the name cuts it
        {"\"/tmp/x\"", ""},                 // no blank: no name
        {"\" x", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ftp_directory_of(c.text), c.directory) << c.text;
}

TEST(FtpReply, PortOfAnEpsvReply) {
    struct Case {
        std::string_view text;
        int port;
    } cases[] = {
        {"Entering Extended Passive Mode (|||6446|)", 6446},
        {"Extended Passive Mode OK (!!!1!)", 1},  // any delimiter, used four times
        {"(|||65535|)", 65535},
        {"junk (|| (|||2121|) more", 2121},      // the first well-formed one
        {"(|||0|)", 0},
        {"(|||65536|)", 0},
        {"(|||123456|)", 0},
        {"(|||6446!)", 0},                       // delimiters differ
        {"(|||6446|", 0},                        // not closed
        {"(111111)", 0},                         // a digit is no delimiter
        {"(   6446 )", 0},                       // nor a blank
        {"(|||)", 0},
        {"Entering Extended Passive Mode", 0},
        {"(|1.2.3.4||6446|)", 0},                // no address in a 229 reply
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ftp_extended_passive_port(c.text), c.port) << '"' << c.text << '"';
}

TEST(FtpReply, PortOfAPasvReply) {
    struct Case {
        std::string_view text;
        int port;
    } cases[] = {
        {"Entering Passive Mode (127,0,0,1,4,1)", 1025},
        {"Entering Passive Mode 10,0,0,5,255,255", 65535},  // no parentheses
        {"=192,168,1,2,0,21 ok", 21},
        {"Mode 1,2 then (10,1,2,3,0,80)", 80},              // six in a row, not two
        {"(1,2,3,4,5,6,7)", 0},                              // seven are no address and port
        {"(256,0,0,1,4,1)", 0},                              // each number a byte
        {"(127,0,0,1,4,256)", 0},
        {"(127,0,0,1,4,1000)", 0},
        {"(127,0,0,1,4,0001)", 0},
        {"(127,0,0,1,0,0)", 0},                              // port 0
        {"(127,0,0,1,4)", 0},
        {"(127,0,0,1,4,)", 0},
        {"(127, 0, 0, 1, 4, 1)", 0},
        {"Entering Passive Mode", 0},
        {"(99999999999999999999,0,0,1,4,1)", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ftp_passive_port(c.text), c.port) << '"' << c.text << '"';
}

// What a reader made of the bytes, fed in pieces of `chunk` bytes.
struct ReadOutcome {
    FtpReplyReader::Progress state;
    int code;
    std::string line;
    std::vector<std::string> logged;  // the continuation lines, in order
    std::size_t used;

    bool operator==(const ReadOutcome&) const = default;
};

void PrintTo(const ReadOutcome& outcome, std::ostream* out) {
    *out << "state " << int(outcome.state) << ", code " << outcome.code << ", line \"" << outcome.line
         << "\", " << outcome.logged.size() << " logged, " << outcome.used << " used";
}

ReadOutcome read_reply(std::string_view bytes, std::size_t chunk, int max_lines = 1000, int max_bytes = 65536) {
    FtpReplyReader reader(max_lines, max_bytes);
    ReadOutcome outcome{};
    while (outcome.used < bytes.size() && !reader.ended()) {
        std::string_view piece = bytes.substr(outcome.used, chunk);
        std::size_t used = 0;
        if (reader.feed(piece, used) == FtpReplyReader::Progress::continuation)
            outcome.logged.push_back(reader.line());
        outcome.used += used;
    }
    outcome.state = reader.state();
    outcome.code = reader.code();
    outcome.line = reader.line();
    return outcome;
}

TEST(FtpReplyReader, TakesOneReplyWhateverThePiecesAre) {
    using P = FtpReplyReader::Progress;
    const std::string long_line = "220 " + std::string(300, 'x') + "\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        ReadOutcome expected;
    } cases[] = {
        {"one line", "220 Ready\r\n", {P::complete, 220, "220 Ready", {}, 11}},
        {"LF alone ends a line", "220 Ready\n", {P::complete, 220, "220 Ready", {}, 10}},
        {"the next reply stays", "331 Password\r\n230 In\r\n", {P::complete, 331, "331 Password", {}, 14}},
        {"multi-line", "220-Welcome\r\n to it\r\n  and more\r\n220 Ready\r\nrest",
         {P::complete, 220, "220 Ready", {" to it", "  and more"}, 44}},
        {"a repeated code with a dash ends it too", "220-a\r\n220-b\r\n220 c\r\n",
         {P::complete, 220, "220-b", {}, 14}},
        {"a line is cut, the rest dropped", long_line,
         {P::complete, 220, long_line.substr(0, 255), {}, long_line.size()}},
        {"CR inside a line stays", "220 a\rb\r\r\n", {P::complete, 220, "220 a\rb\r", {}, 10}},
        {"not complete without a line end", "220 Rea", {P::more, 0, "", {}, 7}},
        {"half a multi-line reply", "220-Welcome\r\n more\r\n",
         {P::more, 220, " more", {" more"}, 20}},
        {"binary bytes", "\x00\xff\r\n"s, {P::complete, 0, "\x00\xff"s, {}, 4}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(1024), row.bytes.size() + 1}) {
            SCOPED_TRACE(chunk);
            EXPECT_EQ(read_reply(row.bytes, chunk), row.expected);
        }
    }
}

TEST(FtpReplyReader, BoundedInLinesAndBytes) {
    using P = FtpReplyReader::Progress;
    // Three lines may be read, the reply not being over after them.
    EXPECT_EQ(read_reply("220-a\r\nb\r\nc\r\nd\r\n220 e\r\n", 1, 3),
              (ReadOutcome{P::too_long, 220, "c", {"b", "c"}, 13}));
    EXPECT_EQ(read_reply("220-a\r\nb\r\n220 e\r\n", 1, 3).state, P::complete);
    EXPECT_EQ(read_reply("220-a\r\n", 1, 1).state, P::too_long);
    // Bytes: line ends count; the byte past the bound ends it.
    EXPECT_EQ(read_reply("220 ok\r\n", 1, 1000, 8).state, P::complete);
    EXPECT_EQ(read_reply("220 ok\r\n", 1, 1000, 7), (ReadOutcome{P::too_long, 0, "", {}, 8}));
    // Wherever the pieces end, the reply ends at the same byte.
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(1 << 20)})
        EXPECT_EQ(read_reply(std::string(100'000, 'x'), chunk), (ReadOutcome{P::too_long, 0, "", {}, 65537}));
    // An ended reader takes nothing more.
    FtpReplyReader reader(1000, 65536);
    std::size_t used = 0;
    reader.feed("220 ok\n", used);
    EXPECT_EQ(reader.feed("331 more\n", used), P::complete);
    EXPECT_EQ(used, 0u);
}

}  // namespace
}  // namespace vask
