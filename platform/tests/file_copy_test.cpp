/*
 * Checks copying over a file, replacing a file and the replaceable drive queries against the real
 * file system. Each FileCopyTest works in its own temporary folder, made in SetUp and deleted in
 * TearDown, and the helpers take bare names inside it. The closing entry counts show that no
 * temporary file stays behind.
 */
#include "platform/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/drive_info.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

class FileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempDirectory("file_copy_");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override { RemoveTree(folder); }

  std::string Path(const char* name) const { return folder + "/" + name; }
  // The mode is set after writing, so the umask cannot trim it and a 0444 file can still be
  // filled. The unnamed stream closes at the end of its statement, before chmod.
  void Write(const char* name, const std::string& bytes, mode_t mode) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    chmod(Path(name).c_str(), mode);
  }
  std::string Read(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  mode_t Mode(const char* name) const {
    struct stat status;
    stat(Path(name).c_str(), &status);
    // The mask drops the file type bits, leaving the permissions to compare.
    return status.st_mode & 0777;
  }
  size_t EntryCount() const {
    size_t count = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder)) count += entry.exists() ? 1 : 0;
    return count;
  }

  std::string folder;
};

TEST_F(FileCopyTest, ReplacesTheTargetWithExecuteBitsWhenAsked) {
  Write("new", "new bytes", 0640);
  Write("old", "old", 0600);
  ASSERT_EQ(CopyFileOver(Path("new").c_str(), Path("old").c_str(), true, nullptr), FileError::kNone);
  EXPECT_EQ(Read("old"), "new bytes");
  // The source's 0640 gains execute for owner and group, the classes that may read, which makes
  // 0750. The target's former 0600 plays no part.
  EXPECT_EQ(Mode("old"), 0750u);
  ASSERT_EQ(CopyFileOver(Path("new").c_str(), Path("fresh").c_str(), false, nullptr), FileError::kNone);
  EXPECT_EQ(Mode("fresh"), 0640u);
  // These are new, old and fresh; a leftover temporary file would make four.
  EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(FileCopyTest, AFailedCopyLeavesTheTargetAndNoTemporaryFile) {
  Write("old", "old", 0755);
  std::string reason;
  EXPECT_EQ(CopyFileOver(Path("missing").c_str(), Path("old").c_str(), true, &reason), FileError::kNotFound);
  EXPECT_FALSE(reason.empty());
  Write("locked", "keep", 0444);
  Write("new", "new", 0644);
  // Copying refuses a read-only target, whereas ReplaceFile in the next test accepts one.
  EXPECT_EQ(CopyFileOver(Path("new").c_str(), Path("locked").c_str(), true, nullptr), FileError::kReadOnly);
  EXPECT_EQ(Read("old"), "old");
  EXPECT_EQ(Read("locked"), "keep");
  EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(FileCopyTest, AReplacementTakesTheModeOfTheFileItReplaces) {
  Write("old", "old", 0444);
  Write("old.new", "new", 0600);
  ASSERT_EQ(ReplaceFile(Path("old.new").c_str(), Path("old").c_str(), false), FileError::kNone);
  EXPECT_EQ(Read("old"), "new");
  // The new file came with 0600 but ends up with the 0444 of the file it replaced.
  EXPECT_EQ(Mode("old"), 0444u);
  Write("run.new", "elf", 0600);
  ASSERT_EQ(ReplaceFile(Path("run.new").c_str(), Path("run").c_str(), true), FileError::kNone);
  // There was no "run" to take a mode from, so the file's own 0600 gains execute for the owner.
  EXPECT_EQ(Mode("run"), 0700u);
  EXPECT_EQ(ReplaceFile(Path("missing").c_str(), Path("run").c_str(), true), FileError::kNotFound);
  EXPECT_EQ(Read("run"), "elf");
  // Only old and run remain, because replacing moves the ".new" files away.
  EXPECT_EQ(EntryCount(), 2u);
}

// These replacements ignore the path and give fixed answers, so the test can tell them from the
// system's.
DriveType AlwaysCdRom(const char*) { return DriveType::kCdRom; }
bool Tiny(const char*, DiskSpace& space) {
  space = DiskSpace{512, 3};
  return true;
}

TEST(DriveInfo, ReadsTheSystemAndCanBeReplaced) {
  const std::string here = std::filesystem::current_path().string();
  EXPECT_NE(QueryDriveType(here.c_str()), DriveType::kUnknown);
  EXPECT_EQ(QueryDriveType("/no/such/folder"), DriveType::kUnknown);
  DiskSpace space;
  ASSERT_TRUE(QueryDiskSpace(here.c_str(), space));
  EXPECT_GT(space.unitBytes, 0u);
  SetDriveQueries(&AlwaysCdRom, &Tiny);
  EXPECT_EQ(QueryDriveType(here.c_str()), DriveType::kCdRom);
  ASSERT_TRUE(QueryDiskSpace(here.c_str(), space));
  EXPECT_EQ(space.availableUnits, 3u);
  // Null brings the system's queries back, so that the replacements do not reach later tests in
  // the same process.
  SetDriveQueries(nullptr, nullptr);
  EXPECT_NE(QueryDriveType(here.c_str()), DriveType::kCdRom);
}

}  // namespace
}  // namespace platform
