// Where a data file is found: the current folder first, then the installed
// share/vask beside the program's bin folder, then the source tree's resources.
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/data_files.h"
#include "support/current_dir.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vask {
namespace {

namespace fs = std::filesystem;

class DataFiles : public ::testing::Test {
protected:
    DataFiles() {
        fs::create_directories(installed / "usr" / "bin");
        fs::create_directories(installed / "usr" / "share" / "vask");
        fs::create_directories(work.path());
    }
    fs::path program_folder() const { return installed / "usr" / "bin"; }
    fs::path share() const { return installed / "usr" / "share" / "vask"; }

    test::TempDir installed_dir;
    const fs::path& installed = installed_dir.path();
    test::TempDir work;
};

TEST_F(DataFiles, TheCurrentFolderComesBeforeTheInstalledCopy) {
    test::CurrentDir here(work.path());
    test::write_bytes(share() / "TimeServer.txt", "installed");
    test::write_bytes(work / "TimeServer.txt", "mine");
    EXPECT_EQ(find_data_file("TimeServer.txt", program_folder()), "TimeServer.txt");
    fs::remove(work / "TimeServer.txt");
    EXPECT_EQ(find_data_file("TimeServer.txt", program_folder()), (share() / "TimeServer.txt").string());
    // A folder of that name in the current folder is no file.
    fs::create_directory(work / "TimeServer.txt");
    EXPECT_EQ(find_data_file("TimeServer.txt", program_folder()), (share() / "TimeServer.txt").string());
}

TEST_F(DataFiles, TheInstalledCopyComesBeforeTheSourceTreesAndAPathIsTakenAsItIs) {
    test::CurrentDir here(work.path());
    // readme.txt ships in the source tree's resources: found there when not installed...
    const fs::path built_in = fs::path(VASK_SOURCE_DIR) / "resources" / "readme.txt";
    ASSERT_TRUE(fs::exists(built_in));
    EXPECT_EQ(fs::path(find_data_file("readme.txt", program_folder())), built_in);
    // ...and in share/vask once installed.
    test::write_bytes(share() / "readme.txt", "installed");
    EXPECT_EQ(find_data_file("readme.txt", program_folder()), (share() / "readme.txt").string());
    // Nowhere: the bare name, so that opening it fails as a missing file.
    EXPECT_EQ(find_data_file("no-such-file.txt", program_folder()), "no-such-file.txt");
    EXPECT_EQ(find_data_file("sub/readme.txt", program_folder()), "sub/readme.txt");
    EXPECT_EQ(find_data_file("", program_folder()), "");
}

TEST_F(DataFiles, TheFoldersNamedInMessagesStartWithTheCurrentOne) {
    test::CurrentDir here(work.path());
    std::vector<std::string> folders = data_folders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(fs::path(folders.front()), fs::current_path());
    EXPECT_EQ(fs::path(folders.back()), fs::path(VASK_SOURCE_DIR) / "resources");
}

}  // namespace
}  // namespace vask
