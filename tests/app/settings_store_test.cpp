/*
 * Exercises IniSettingsStore, which keeps named settings as key=value lines in a [Startup] section
 * of an INI file. Most tests use the IniStore fixture, whose store points at VASK/VASK.ini inside
 * a fresh folder, on tmpfs when there is one. The tests write through the store, then inspect the
 * file's bytes, mode and inode, or read back through the store or a second one. A changed inode
 * marks a rewrite, which the store makes by renaming a new file into place. The cases run from
 * default paths, quoting and line ends through permissions, damaged or oversized files and
 * symlinks to forked writers that race each other or are killed mid-write.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vask {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::TempDir;
using test::read_bytes;
using test::write_bytes;

// Returns the permission bits of path, set-id and sticky bits included. st starts zeroed, so a
// failed stat both fails the test and returns 0.
unsigned file_mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Waits for a forked child and tells whether it ended normally with status 0.
bool child_succeeded(pid_t pid) {
    int status = 0;
    // Returns false when waitpid fails. WIFEXITED is false for a child ended by a signal.
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder on tmpfs when the machine has one, else an ordinary one. fsync
// costs nothing there, and most tests are about the file, not the disk.
class FastTempDir {
public:
    // mkdtemp rewrites the XXXXXX in place, so the string's own buffer is passed. If the folder
    // cannot be made under /dev/shm, the fallback TempDir supplies one.
    FastTempDir() {
        std::string pattern = "/dev/shm/vask-test-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        else path_ = fallback_.emplace().path();
    }
    // Only a folder made by mkdtemp is removed here. The error_code overload keeps remove_all from
    // throwing out of the destructor.
    ~FastTempDir() {
        std::error_code ignored;
        if (!fallback_) fs::remove_all(path_, ignored);
    }
    // Copying is barred, since each copy would remove the same folder.
    FastTempDir(const FastTempDir&) = delete;
    FastTempDir& operator=(const FastTempDir&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    // Engaged only when mkdtemp failed; path_ then holds its path.
    std::optional<TempDir> fallback_;
    fs::path path_;
};

// Members are built in declaration order: first the folder, then a file path in a VASK subfolder
// that does not exist yet, then a store on that path. Each test therefore starts with no file and
// no VASK folder.
class IniStore : public ::testing::Test {
protected:
    FastTempDir dir;
    fs::path file = dir / "VASK" / "VASK.ini";
    IniSettingsStore store{file};
};

// default_path prefers an absolute XDG_CONFIG_HOME, then falls back to HOME/.config, each followed
// by VASK/VASK.ini. The environment is put back at the end, so later tests see the original
// values.
TEST(IniStorePath, FollowsXdgConfigHomeThenHome) {
    const char* old_xdg = getenv("XDG_CONFIG_HOME");
    const char* old_home = getenv("HOME");
    // The values are copied because setenv may invalidate the pointers getenv returned.
    std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";

    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    EXPECT_EQ(IniSettingsStore::default_path(), "/xdg/config/VASK/VASK.ini");
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    EXPECT_EQ(IniSettingsStore::default_path(), "/home/someone/.config/VASK/VASK.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(IniSettingsStore::default_path(), "/home/someone/.config/VASK/VASK.ini");

    if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    if (old_home) setenv("HOME", saved_home.c_str(), 1);
    else unsetenv("HOME");
}

// A read before any file exists gives the default. So does a read of an unwritten key after
// another key was written.
TEST_F(IniStore, AbsentKeysReadAsTheirDefault) {
    EXPECT_EQ(store.ReadSetting("User", "nobody"), "nobody");
    store.WriteSetting("Tray", "1");
    EXPECT_EQ(store.ReadSetting("User", "nobody"), "nobody");
    EXPECT_EQ(store.ReadSetting("Tray", "0"), "1");
}

// Each case is written under its own key, then read back through a second store on the same file.
// The values must therefore come from the file's bytes, and the mixed-case key checks that this
// lookup ignores case.
TEST_F(IniStore, EveryValueComesBackByteForByte) {
    std::string all_bytes;
    for (int c = 0; c < 256; ++c) all_bytes += char(c);
    std::string long_value;
    // Builds a value of at least 1 MiB (1 << 20 bytes) made of CRLF-ended lines.
    for (int i = 0; long_value.size() < 1 << 20; ++i) long_value += "line " + std::to_string(i) + "\r\n";

    struct Case {
        const char* what;
        std::string value;
    } cases[] = {
        {"plain text", "vask.htm"},
        {"inner blanks", "You can reach me at my current IP Address"},
        {"leading blank", " x"},
        {"trailing blank", "x "},
        {"blanks only", "   "},
        {"tabs at the ends", "\tx\t"},
        {"equals signs", "a=b=c"},
        {"leading equals", "=x"},
        {"semicolon", "; not a comment"},
        {"hash", "# not a comment"},
        {"section-like", "[Startup]"},
        {"quotes", "\"quoted\""},
        {"quote inside", "say \"hi\" twice"},
        {"lone quote", "\""},
        {"backslashes", "C:\\Program Files\\vask\\"},
        {"lone backslash", "\\"},
        {"CR", "a\rb"},
        {"LF", "a\nb"},
        {"CR LF", "line one\r\nline two\r\n"},
        {"tab inside", "a\tb"},
        {"looks like an escape", "\\n\\x41\\\""},
        {"quoted escape", "\"\\t\""},
        {"empty", ""},
        {"UTF-8", "caf\xC3\xA9 \xE2\x9C\x93"},
        {"not UTF-8", "caf\xE9 \xFF\xFE"},
        {"truncated UTF-8", "\xE2\x9C"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"NUL", "a\0b"s},
        {"DEL", "a\x7F"},
        {"every byte", all_bytes},
        {"long", long_value},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        store.WriteSetting("Value" + std::to_string(i), cases[i].value);

    IniSettingsStore other(file);  // another copy of the program
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        std::string key = "Value" + std::to_string(i);
        EXPECT_EQ(other.ReadSetting(key, "absent"), cases[i].value);
        EXPECT_EQ(other.ReadSetting("vALUE" + std::to_string(i), "absent"), cases[i].value);
    }
}

TEST_F(IniStore, PlainValuesAreWrittenBareOthersQuoted) {
    struct Case {
        std::string value, line;
    } cases[] = {
        {"vask.htm", "Local_File=vask.htm"},
        {"a=b; #c [d]", "Local_File=a=b; #c [d]"},
        {"caf\xC3\xA9", "Local_File=caf\xC3\xA9"},
        {"", "Local_File="},
        {" padded ", "Local_File=\" padded \""},
        {"one\r\ntwo\tthree", "Local_File=\"one\\r\\ntwo\\tthree\""},
        {"say \"C:\\\"", "Local_File=\"say \\\"C:\\\\\\\"\""},
        {"\xE9t\xE9", "Local_File=\"\\xE9t\\xE9\""},
        {"\0\x1B"s, "Local_File=\"\\x00\\x1B\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Removed each round so the store writes a new file holding only its header and this one
        // line, with LF ends.
        fs::remove(file);
        store.WriteSetting("Local_File", c.value);
        EXPECT_EQ(read_bytes(file), "[Startup]\n" + c.line + "\n");
    }
}

// Writing under another spelling replaces the key's one line, and the line takes the newest
// spelling.
TEST_F(IniStore, KeysMatchWithoutLetterCaseAndKeepOneLine) {
    store.WriteSetting("Local_File", "a.htm");
    store.WriteSetting("LOCAL_FILE", "b.htm");
    EXPECT_EQ(store.ReadSetting("local_file", ""), "b.htm");
    EXPECT_EQ(read_bytes(file), "[Startup]\nLOCAL_FILE=b.htm\n");
}

// WriteSetting drops each of these keys: empty, holding =, a line break or a tab, with a blank at
// an end, in brackets, or starting with ; or #. Nothing is written, so no file is created.
TEST_F(IniStore, KeysThatCannotBeALineAreNeverStored) {
    for (std::string key : {"", "a=b", " User", "User ", "[User]", ";User", "#User", "Us\ner", "Us\ter"}) {
        SCOPED_TRACE(key);
        store.WriteSetting(key, "x");
        EXPECT_EQ(store.ReadSetting(key, "default"), "default");
    }
    EXPECT_FALSE(fs::exists(file));
}

// Only the [Startup] section changes. The two lines that match Local_File in any case become one
// line in the store's spelling, and Tray is added at the end of the section, before [Later]. The
// comment, the other sections and the CRLF line in [Other] stay byte for byte.
TEST_F(IniStore, AWriteChangesOnlyItsOwnLine) {
    fs::create_directories(file.parent_path());
    write_bytes(file,
             "; settings of VASK\n"
             "[Other]\n"
             "Color = blue\r\n"
             "[Startup]\n"
             "User=bob\n"
             "# a note\n"
             "local_file = old.htm\n"
             "Local_File=duplicate.htm\n"
             "[Later]\n"
             "x=1");
    store.WriteSetting("Local_File", "new.htm");
    store.WriteSetting("Tray", "1");
    EXPECT_EQ(read_bytes(file),
              "; settings of VASK\n"
              "[Other]\n"
              "Color = blue\r\n"
              "[Startup]\n"
              "User=bob\n"
              "# a note\n"
              "Local_File=new.htm\n"
              "Tray=1\n"
              "[Later]\n"
              "x=1");  // a last line without a line end is not ours to end
}

// Bytes outside the store's section survive untouched: a BOM, escape sequences, a lone CR, a NUL
// and a bell. The header with an ESC inside is not taken for [Startup], so Tray lands after User
// in the first section.
TEST_F(IniStore, LinesOfOtherSectionsAreKeptByteForByteWhateverTheyHold) {
    fs::create_directories(file.parent_path());
    const std::string before =
        "\xEF\xBB\xBF; colours of another program\n"
        "[Other]\n"
        "prompt=\x1b[31mred\x1b[0m\n"
        "lone=a\rb\n"
        "nul=a\0b\n"s
        "[Startup]\n"
        "User=bob\n"
        "[Later]\n"
        "bell=\a\n"
        "[Startup\x1b]\n"
        "x=1\n";
    write_bytes(file, before);
    store.WriteSetting("User", "alice");
    store.WriteSetting("Tray", "1");
    std::string expected = before;
    // 9 is the length of User=bob plus its LF; the expected file is the original with that line
    // swapped for the two new ones.
    expected.replace(expected.find("User=bob\n"), 9, "User=alice\nTray=1\n");
    EXPECT_EQ(read_bytes(file), expected);
    EXPECT_EQ(store.ReadSetting("User", ""), "alice");
}

// A file whose lines end in CRLF gets CRLF on the lines the store writes too.
TEST_F(IniStore, ACrLfFileKeepsItsLineEnds) {
    fs::create_directories(file.parent_path());
    write_bytes(file, "[Startup]\r\nUser=bob\r\nLocal_File=x.htm\r\n[Other]\r\nz=1\r\n");
    store.WriteSetting("User", "alice");
    store.WriteSetting("Tray", "1");
    EXPECT_EQ(read_bytes(file),
              "[Startup]\r\nUser=alice\r\nLocal_File=x.htm\r\nTray=1\r\n[Other]\r\nz=1\r\n");

    // With no [Startup] section, the store ends the unterminated last line, adds an empty line and
    // appends the section, all with CRLF, since the file's one line end is CRLF.
    write_bytes(file, "[Other]\r\nz=1");  // no section of ours, no last line end
    store.WriteSetting("User", "bob");
    EXPECT_EQ(read_bytes(file), "[Other]\r\nz=1\r\n\r\n[Startup]\r\nUser=bob\r\n");
    EXPECT_EQ(store.ReadSetting("User", ""), "bob");

    // A CR at the very end reads as the start of a line end: the line stays a key.
    for (const char* text : {"[Startup]\r\nUser=bob\r", "[Startup]\rUser=bob", "x\r"}) {
        SCOPED_TRACE(text);
        write_bytes(file, text);
        const std::string user = store.ReadSetting("User", "default");
        store.WriteSetting("Tray", "1");
        const std::string once = read_bytes(file);
        store.WriteSetting("Tray", "1");
        EXPECT_EQ(read_bytes(file), once);
        EXPECT_EQ(store.ReadSetting("User", "default"), user);
    }
    // In the last case, the trailing CR of x was completed to CRLF, and the section was appended
    // with CRLF ends.
    EXPECT_EQ(read_bytes(file), "x\r\n\r\n[Startup]\r\nTray=1\r\n");

    fs::remove(file);
    store.WriteSetting("User", "bob");  // a new file has LF line ends
    EXPECT_EQ(read_bytes(file), "[Startup]\nUser=bob\n");
}

// Modes 0400, 0444 and 0500 all lack the owner's write bit. Writes under each must change neither
// content nor mode, the key keeps its old value, and no temporary file is left.
TEST_F(IniStore, AFileItsOwnerMayNotWriteIsNotWritten) {
    fs::create_directories(file.parent_path());
    for (mode_t mode : {0400, 0444, 0500}) {
        SCOPED_TRACE(mode);
        write_bytes(file, "[Startup]\nUser=bob\n");
        chmod(file.c_str(), mode);
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        store.WriteSetting("User", "alice");
        store.WriteSetting("Tray", "1");
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced by a rename either
        EXPECT_EQ(file_mode(file), unsigned(mode));
        EXPECT_EQ(read_bytes(file), "[Startup]\nUser=bob\n");
        EXPECT_EQ(store.ReadSetting("User", ""), "bob");
        // Made writable again so write_bytes can reset the file for the next mode.
        chmod(file.c_str(), 0600);
    }
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(IniStore, StoringTheSameValueAgainLeavesTheFileAsItIs) {
    store.WriteSetting("chatName", "NoName");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // The same value in the same spelling makes no rewrite, which the unchanged inode shows.
    store.WriteSetting("chatName", "NoName");
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // a rewrite renames a new file into place
    store.WriteSetting("CHATNAME", "NoName");  // another spelling is a change of the file
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
}

// When the file has only other sections, the store appends an empty line and a new [Startup]
// section. The User line in [Other] is left as it is.
TEST_F(IniStore, AppendsTheSectionWhenTheFileHasNone) {
    fs::create_directories(file.parent_path());
    write_bytes(file, "[Other]\nUser=elsewhere\n");
    store.WriteSetting("User", "bob");
    EXPECT_EQ(read_bytes(file), "[Other]\nUser=elsewhere\n\n[Startup]\nUser=bob\n");
    EXPECT_EQ(store.ReadSetting("User", ""), "bob");
}

// Each case is the whole file, read for User. Blanks around key and value are dropped, section
// names ignore case, and a leading BOM is skipped. The last matching line counts, even across
// repeated sections. A malformed quoted value counts as no line, so an earlier good line still
// wins.
TEST_F(IniStore, ReadsHandWrittenFiles) {
    struct Case {
        const char* what;
        std::string content, expected;
    } cases[] = {
        {"blanks around key and value", "[Startup]\n  User = bob  \n", "bob"},
        {"CR LF and section in other case", "[startup]\r\nUser=bob\r\n", "bob"},
        {"byte order mark, no final LF", "\xEF\xBB\xBF[Startup]\nUser=bob", "bob"},
        {"the last of two lines counts", "[Startup]\nUser=a\nUSER=b\n", "b"},
        {"section given twice", "[Startup]\nUser=a\n[Other]\nUser=x\n[Startup]\nUser=y\n", "y"},
        {"empty value is a value", "[Startup]\nUser=\n", ""},
        {"bare backslashes are literal", "[Startup]\nUser=C:\\dir\\n\n", "C:\\dir\\n"},
        {"hex escapes in either case", "[Startup]\nUser=\"\\x4a\\x4B\"\n", "JK"},
        {"blanks after the closing quote", "[Startup]\nUser=\" a \"  \n", " a "},
        {"key only in another section", "[Other]\nUser=x\n[Startup]\n", "default"},
        {"unterminated quote", "[Startup]\nUser=\"bob\n", "default"},
        {"unknown escape", "[Startup]\nUser=\"b\\qb\"\n", "default"},
        {"short hex escape", "[Startup]\nUser=\"\\x4\"\n", "default"},
        {"text after the closing quote", "[Startup]\nUser=\"a\" b\n", "default"},
        {"malformed last line, good first", "[Startup]\nUser=good\nUser=\"bad\n", "good"},
        {"a tab inside a bare value", "[Startup]\nUser=a\tb\n", "a\tb"},
    };
    fs::create_directories(file.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(file, c.content);
        EXPECT_EQ(store.ReadSetting("User", "default"), c.expected);
    }
}

// Each damaged file must read User as absent and Local_File as the case says, both before and
// after a write of Tray. The write must leave a small file with no control bytes other than LF.
TEST_F(IniStore, DamagedFilesReadAsAbsentKeysAndHealOnTheNextWrite) {
    std::string junk;
    // 1024 bytes that run through every byte value four times, newlines included, so the junk
    // spans several lines around the good one.
    for (int round = 0; round < 4; ++round)
        for (int c = 0; c < 256; ++c) junk += char(c);
    struct Case {
        const char* what;
        std::string content, local_file;  // what "Local_File" reads
    } cases[] = {
        {"binary junk", "[Startup]\n" + junk + "\nLocal_File=kept.htm\n" + junk, "kept.htm"},
        {"NUL in a line", "[Startup]\nUser=bo\0b\nLocal_File=kept.htm\n"s, "kept.htm"},
        {"10 MB line", "[Startup]\n" + std::string(10 << 20, 'x') + "\nLocal_File=kept.htm\n", "kept.htm"},
        {"key without =", "[Startup]\nUser\nLocal_File=kept.htm\n", "kept.htm"},
        {"no section header", "User=bob\nLocal_File=kept.htm\n", "default"},
        {"unclosed section header", "[Startup\nUser=bob\nLocal_File=kept.htm\n", "default"},
        {"empty file", "", "default"},
    };
    fs::create_directories(file.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(file, c.content);
        EXPECT_EQ(store.ReadSetting("User", "default"), "default");
        EXPECT_EQ(store.ReadSetting("Local_File", "default"), c.local_file);

        store.WriteSetting("Tray", "1");
        EXPECT_EQ(store.ReadSetting("Local_File", "default"), c.local_file);
        EXPECT_EQ(store.ReadSetting("Tray", "0"), "1");
        // The damage is gone: no control bytes, no 10 MB line.
        std::string healed = read_bytes(file);
        // 100 bytes leaves room for the header and the few good lines, but not for the 10 MB line
        // or the junk.
        EXPECT_LT(healed.size(), 100u);
        // Bytes of 0x80 and up pass as unsigned chars; only control bytes other than LF fail.
        for (char ch : healed) EXPECT_TRUE(ch == '\n' || (unsigned char)ch >= 0x20) << int(ch);
    }
}

// Neither a folder nor a FIFO at the file's path is replaced or written through, and reads give
// the default.
TEST_F(IniStore, SomethingOtherThanAFileInItsPlaceIsLeftAlone) {
    fs::create_directories(file.parent_path());
    {
        SCOPED_TRACE("a folder");
        fs::create_directory(file);
        store.WriteSetting("User", "bob");
        EXPECT_EQ(store.ReadSetting("User", "default"), "default");
        EXPECT_TRUE(fs::is_directory(file));
        fs::remove(file);
    }
    {
        SCOPED_TRACE("a FIFO, which must not block the reader");
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        EXPECT_EQ(store.ReadSetting("User", "default"), "default");
        store.WriteSetting("User", "bob");
        EXPECT_TRUE(fs::is_fifo(file));
    }
}

// The file's parent path runs through a regular file, so its folders cannot be made. The write is
// dropped without an exception, later reads give the default, and the blocking file keeps its
// bytes.
TEST(IniStoreFolder, AFolderThatCannotBeCreatedMakesWritesVanish) {
    TempDir dir;
    write_bytes(dir / "file", "not a folder");
    fs::path file = dir / "file" / "VASK" / "VASK.ini";
    IniSettingsStore store(file);
    EXPECT_EQ(store.ReadSetting("User", "default"), "default");
    store.WriteSetting("User", "bob");
    EXPECT_EQ(store.ReadSetting("User", "default"), "default");
    EXPECT_EQ(read_bytes(dir / "file"), "not a folder");
}

TEST(IniStoreFolder, MissingFoldersAreCreatedPrivate) {
    TempDir dir;
    fs::path file = dir / "config" / "VASK" / "VASK.ini";
    // With umask 0 nothing is masked off, so the 0700 folders and the 0600 file must come from the
    // modes the store asks for.
    mode_t old_mask = umask(0);
    IniSettingsStore(file).WriteSetting("vaskPassword", "secret");
    umask(old_mask);
    EXPECT_EQ(file_mode(dir / "config"), 0700u);
    EXPECT_EQ(file_mode(dir / "config" / "VASK"), 0700u);
    EXPECT_EQ(file_mode(file), 0600u);
}

// Writing tightens an existing 0644 file to 0600 and keeps its other keys.
TEST_F(IniStore, TheFileIsPrivateEvenIfItWasNot) {
    fs::create_directories(file.parent_path());
    write_bytes(file, "[Startup]\nUser=bob\n");
    chmod(file.c_str(), 0644);
    store.WriteSetting("vaskPassword", "secret");
    EXPECT_EQ(file_mode(file), 0600u);
    EXPECT_EQ(store.ReadSetting("User", ""), "bob");
}

// The write goes through the link to its target, and the link itself stays.
TEST_F(IniStore, ALinkInTheFilesPlaceStaysALink) {
    fs::create_directories(file.parent_path());
    fs::path real = dir / "dotfiles" / "VASK.ini";
    fs::create_directories(real.parent_path());
    write_bytes(real, "[Startup]\nUser=bob\n");
    fs::create_symlink(real, file);
    store.WriteSetting("Tray", "1");
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(read_bytes(real), "[Startup]\nUser=bob\nTray=1\n");
}

// The files of the folder but the ones named.
std::vector<std::string> other_files(const fs::path& folder, std::vector<std::string> known) {
    // known is taken by value; names are compared exactly.
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

// A relative link resolves from the link's own folder, so ../dotfiles/VASK.ini seen from VASK
// reaches dotfiles. The chained link resolves twice before reaching the file.
TEST_F(IniStore, ALinkIsWrittenThroughInItsTargetsFolder) {
    fs::create_directories(file.parent_path());
    const fs::path dotfiles = dir / "dotfiles";
    fs::create_directories(dotfiles / "more");
    struct Case {
        const char* what;
        fs::path link_to;  // what the link in the file's place holds
        fs::path target;   // the file it comes to
    } cases[] = {
        {"absolute", dotfiles / "VASK.ini", dotfiles / "VASK.ini"},
        {"relative", fs::path("..") / "dotfiles" / "VASK.ini", dotfiles / "VASK.ini"},
        {"a link to a link", dotfiles / "more" / "link.ini", dotfiles / "VASK.ini"},
    };
    // Relative to dotfiles/more, so it leads to dotfiles/VASK.ini.
    fs::create_symlink("../VASK.ini", dotfiles / "more" / "link.ini");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        write_bytes(row.target, "[Startup]\nUser=bob\n");
        fs::create_symlink(row.link_to, file);
        store.WriteSetting("Tray", "1");
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(read_bytes(row.target), "[Startup]\nUser=bob\nTray=1\n");
        // The target is made 0600 through the link.
        EXPECT_EQ(file_mode(row.target), 0600u);
        EXPECT_EQ(store.ReadSetting("Tray", ""), "1");
        // The lock is taken where the file is; nothing is made beside the link.
        EXPECT_TRUE(fs::exists(row.target.string() + ".lock"));
        EXPECT_EQ(other_files(file.parent_path(), {"VASK.ini"}), std::vector<std::string>{});
        EXPECT_EQ(other_files(dotfiles, {"VASK.ini", "VASK.ini.lock", "more"}), std::vector<std::string>{});
        // Only the link is removed; write_bytes resets the target at the start of the next case.
        fs::remove(file);
    }
}

// The store creates the missing folder and the file at the link's target, with mode 0600, and
// leaves the link in place.
TEST_F(IniStore, ADanglingLinkGetsItsTargetCreated) {
    fs::create_directories(file.parent_path());
    const fs::path target = dir / "dotfiles" / "vask" / "VASK.ini";  // its folder is missing too
    fs::create_symlink(target, file);
    store.WriteSetting("User", "bob");
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(read_bytes(target), "[Startup]\nUser=bob\n");
    EXPECT_EQ(file_mode(target), 0600u);
    EXPECT_EQ(store.ReadSetting("User", ""), "bob");

    // A loop of links leads nowhere: nothing is written, nothing replaced.
    const fs::path looped = dir / "loop" / "VASK.ini";
    fs::create_directories(looped.parent_path());
    fs::create_symlink("other.ini", looped);
    fs::create_symlink("VASK.ini", looped.parent_path() / "other.ini");
    IniSettingsStore in_loop(looped);
    in_loop.WriteSetting("User", "bob");
    EXPECT_TRUE(fs::is_symlink(looped));
    EXPECT_EQ(in_loop.ReadSetting("User", "default"), "default");
}

// The file is 64 MiB plus one byte, over the size the store reads, so it reads as empty. A write
// moves it to a VASK.ini.damaged- name and writes a fresh file holding only the new key. It also
// makes the moved copy 0600 instead of 0644 and names both paths on stderr.
TEST_F(IniStore, AFileOverTheSizeBoundIsMovedAsideNeverWrittenOver) {
    fs::create_directories(file.parent_path());
    const std::string head = "[Startup]\nUser=bob\nvaskPassword=secret\n[Other]\nkept=1\n";
    write_bytes(file, head);
    chmod(file.c_str(), 0644);
    ASSERT_EQ(truncate(file.c_str(), (off_t(64) << 20) + 1), 0);  // sparse: costs no memory
    EXPECT_EQ(store.ReadSetting("User", "default"), "default");  // not read

    ::testing::internal::CaptureStderr();
    store.WriteSetting("Tray", "1");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_bytes(file), "[Startup]\nTray=1\n");
    std::vector<std::string> aside = other_files(file.parent_path(), {"VASK.ini", "VASK.ini.lock"});
    ASSERT_EQ(aside.size(), 1u);
    const fs::path moved = file.parent_path() / aside[0];
    EXPECT_EQ(aside[0].rfind("VASK.ini.damaged-", 0), 0u) << aside[0];
    // The moved file keeps its full size and first bytes, so none of it is lost.
    EXPECT_EQ(fs::file_size(moved), (std::uintmax_t(64) << 20) + 1);
    EXPECT_EQ(read_bytes(moved).substr(0, head.size()), head);
    EXPECT_EQ(file_mode(moved), 0600u);
    EXPECT_NE(said.find(file.string()), std::string::npos) << said;
    EXPECT_NE(said.find(moved.string()), std::string::npos) << said;

    // Once more in the same second: the first one moved aside stays.
    write_bytes(file, head);
    ASSERT_EQ(truncate(file.c_str(), (off_t(64) << 20) + 1), 0);
    ::testing::internal::CaptureStderr();
    store.WriteSetting("Tray", "1");
    ::testing::internal::GetCapturedStderr();
    // A second oversized file gets a second name, and the first moved file is not overwritten.
    EXPECT_EQ(other_files(file.parent_path(), {"VASK.ini", "VASK.ini.lock"}).size(), 2u);
    EXPECT_EQ(read_bytes(moved).substr(0, head.size()), head);

    // Read-only, it stays where it is, as it is.
    for (const std::string& name : other_files(file.parent_path(), {"VASK.ini", "VASK.ini.lock"}))
        fs::remove(file.parent_path() / name);
    write_bytes(file, head);
    ASSERT_EQ(truncate(file.c_str(), (off_t(64) << 20) + 1), 0);
    // With the owner's write bit off, the oversized file is neither moved nor replaced.
    chmod(file.c_str(), 0444);
    store.WriteSetting("Tray", "1");
    EXPECT_EQ(fs::file_size(file), (std::uintmax_t(64) << 20) + 1);
    EXPECT_EQ(other_files(file.parent_path(), {"VASK.ini", "VASK.ini.lock"}), std::vector<std::string>{});
}

// Two forked children each write 1000 keys of their own through their own store on one file. A
// write that replaced the file from a copy read before the other child's latest write would drop
// that child's keys, so all 2000 must read back.
TEST_F(IniStore, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 1000;
    std::vector<pid_t> children;
    for (const char* prefix : {"First", "Second"}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            IniSettingsStore own(file);
            for (int i = 0; i < kWrites; ++i) own.WriteSetting(prefix + std::to_string(i), std::to_string(i));
            // _exit ends the child without running static destructors, atexit handlers or a flush
            // of stdio buffers copied from the parent.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) EXPECT_TRUE(child_succeeded(pid));

    int missing = 0;
    for (const char* prefix : {"First", "Second"})
        for (int i = 0; i < kWrites; ++i)
            if (store.ReadSetting(prefix + std::to_string(i), "") != std::to_string(i)) ++missing;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(file_mode(file), 0600u);
}

// On a real disk, where a write with its fsync lasts long enough to be hit.
TEST(IniStoreOnDisk, AWriterKilledHalfWayLeavesTheOldOrTheNewFile) {
    TempDir dir;
    fs::path file = dir / "VASK" / "VASK.ini";
    IniSettingsStore store(file);
    // 1 MiB values make each write long enough to interrupt. A torn file would show as a Big that
    // is neither whole value.
    const std::string value_a(1 << 20, 'a'), value_b(1 << 20, 'b');
    store.WriteSetting("User", "bob");
    store.WriteSetting("Big", value_a);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            IniSettingsStore own(file);
            // Odd i writes value_b, so the child's first write replaces value_a with value_b. It
            // loops until killed and never returns into the test.
            for (int i = 1;; ++i) own.WriteSetting("Big", i % 2 ? value_b : value_a);
        }
        // Once the child has finished a write, read alongside it for a while,
        // longer each round, then kill it wherever it is. Every read must see
        // a whole file, before the kill and after.
        for (int wait = 0; wait < 20000 && store.ReadSetting("Big", "") != value_b; ++wait) usleep(1000);
        // The wait above gives up after 20000 one-millisecond sleeps, about 20 seconds. torn
        // counts reads where User is lost or Big is not one whole value.
        int torn = 0;
        auto check = [&] {
            std::string big = store.ReadSetting("Big", "");
            if (store.ReadSetting("User", "") != "bob" || (big != value_a && big != value_b)) ++torn;
        };
        // Three reads per round, so 0 to 15 reads before the kill across the six rounds.
        for (int read = 0; read < 3 * round; ++read) check();
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Signalled, not exited: the child was stopped inside its loop.
        EXPECT_TRUE(WIFSIGNALED(status));
        check();
        EXPECT_EQ(torn, 0);
        // The lock died with the child: the next write goes through.
        store.WriteSetting("Big", value_a);
        EXPECT_EQ(store.ReadSetting("Big", ""), value_a);
    }
    // User, written once before the rounds, survives every kill and every rewrite of Big.
    EXPECT_EQ(store.ReadSetting("User", ""), "bob");
}

}  // namespace
}  // namespace vask
