/*
 * Exercises the checks made at program start: the kind of drive, its free space, the current
 * directory, the single-instance lock, forced deletion and command-line switches. The drive
 * queries are replaced by fakes that answer from globals, which a test sets before it calls
 * CheckWorkingFolder. Message boxes are recorded instead of shown, and tests compare them as
 * "text/caption". Files are made by relative name in a scratch folder, so a test that changes the
 * current directory or its mode has to undo that before it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "command_tail.h"
#include "platform/desktop/message_box.h"
#include "platform/drive_info.h"
#include "platform/instance_lock.h"
#include "platform/temp_dir.h"
#include "process_tools.h"
#include "startup.h"
#include "tests/ka_scratch_folder.h"

namespace {

using platform::DiskSpace;
using platform::DriveType;
using platform::MessageIcon;

// The drive the replaced queries report.
DriveType g_driveType = DriveType::kFixed;
// Unit size in bytes, then the number of free units: 1024 * 1048576 is 1 GiB, well above the
// limit.
DiskSpace g_space{1024, 1u << 20};
bool g_spaceKnown = true;

DriveType FakeDriveType(const char*) { return g_driveType; }
// Fills the result even when it reports failure, so the answer alone tells the caller that the
// query failed.
bool FakeDiskSpace(const char*, DiskSpace& space) {
  space = g_space;
  return g_spaceKnown;
}

class StartupChecksTest : public ::testing::Test {
 protected:
  // The globals outlive a test, so they are set back here before the fakes are installed.
  void SetUp() override {
    g_driveType = DriveType::kFixed;
    g_space = DiskSpace{1024, 1u << 20};
    g_spaceKnown = true;
    platform::SetDriveQueries(&FakeDriveType, &FakeDiskSpace);
  }
  void TearDown() override { platform::SetDriveQueries(nullptr, nullptr); }

  // The text and caption of each recorded box, joined by "/".
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (const auto& box : boxes.Boxes()) shown.push_back(box.text + "/" + box.caption);
    return shown;
  }

  ka_base::KaScratchFolder folder;
  platform::MessageBoxRecorder boxes;
};

// One row of the drive table. The icon is compared inside the loop over recorded boxes, so in rows
// that expect no box its value has no effect.
struct DriveCase {
  DriveType type;
  bool goesOn;
  std::vector<std::string> shown;
  MessageIcon icon;
};

TEST_F(StartupChecksTest, EachDriveKindHasItsWarningOrEnd) {
  const DriveCase cases[] = {
      {DriveType::kFixed, true, {}, MessageIcon::kInformation},
      {DriveType::kRamDisk, true, {}, MessageIcon::kInformation},
      {DriveType::kNoRoot, true, {}, MessageIcon::kInformation},
      {DriveType::kUnknown, true, {"msg_driver_wrong/msg_warning"}, MessageIcon::kExclamation},
      {DriveType::kRemovable, true, {"msg_move_disk_wrong/msg_warning"}, MessageIcon::kExclamation},
      {DriveType::kRemote, true, {"msg_remote_drive_wrong/msg_warning"}, MessageIcon::kExclamation},
      {DriveType::kCdRom, false, {"msg_cdrom_disk_wrong/msg_warning"}, MessageIcon::kInformation},
  };
  for (const DriveCase& c : cases) {
    // A new recorder per row keeps boxes from earlier rows out of the comparison.
    platform::MessageBoxRecorder recorder;
    g_driveType = c.type;
    EXPECT_EQ(CheckWorkingFolder(), c.goesOn) << static_cast<int>(c.type);
    std::vector<std::string> shown;
    for (const auto& box : recorder.Boxes()) {
      shown.push_back(box.text + "/" + box.caption);
      EXPECT_EQ(box.icon, c.icon);
    }
    EXPECT_EQ(shown, c.shown) << static_cast<int>(c.type);
  }
}

TEST_F(StartupChecksTest, NeedsOneHundredMegabytesFree) {
  // The limit is 104857600 bytes and is inclusive: 1024 * 102400 reaches it exactly, and so does
  // 4096 * 25600 below.
  g_space = DiskSpace{1024, 102400};
  EXPECT_TRUE(CheckWorkingFolder());
  g_space = DiskSpace{4096, 25600};
  EXPECT_TRUE(CheckWorkingFolder());
  // 5 * 2^30 units do not fit in 32 bits, so a narrowed count or product would go wrong here.
  g_space = DiskSpace{4096, uint64_t{5} << 30};  // 20 TB
  EXPECT_TRUE(CheckWorkingFolder());
  EXPECT_TRUE(Shown().empty());
  // 1024 * 102399 is one unit short of the limit, and 512 * 204799 below is short by 512 bytes.
  g_space = DiskSpace{1024, 102399};
  EXPECT_FALSE(CheckWorkingFolder());
  g_space = DiskSpace{512, 204799};
  EXPECT_FALSE(CheckWorkingFolder());
  g_spaceKnown = false;
  EXPECT_FALSE(CheckWorkingFolder());
  EXPECT_EQ(Shown(), std::vector<std::string>(3, "msg_disk_not_enough/msg_error"));
}

TEST_F(StartupChecksTest, ASecondInstanceIsToldAndEnds) {
  const std::string runtime = platform::MakeTempDirectory("startup_lock_");
  // Set before the fork so that parent and child look for the lock in the same directory.
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    // The child takes the lock first and writes its byte afterwards, so the parent's blocking read
    // returns only once the lock is held.
    platform::AcquireInstanceLock("game.exe");
    char byte = 1;
    (void)!write(ready[1], &byte, 1);
    // Keeps the child, and with it the lock, alive until the parent kills it.
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_FALSE(CheckSingleInstance("game.exe", false));
  // The lock goes by name, so a launcher under another name is not held up.
  EXPECT_TRUE(CheckSingleInstance("game_new.tmp", false));
  kill(holder, SIGKILL);
  // Waits until the holder has really ended; otherwise the next check could still meet its lock.
  waitpid(holder, nullptr, 0);
  // The launcher started by a hand-over gets the lock once its starter has ended.
  EXPECT_TRUE(CheckSingleInstance("game.exe", true));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"msg_exe_already_run/msg_error"}));
  unsetenv("XDG_RUNTIME_DIR");
  platform::RemoveTree(runtime);
}

TEST_F(StartupChecksTest, ForceDeleteFileClearsTheReadOnlyAttribute) {
  std::ofstream("locked.dat") << "x";
  chmod("locked.dat", 0444);
  EXPECT_TRUE(ForceDeleteFile("locked.dat"));
  EXPECT_NE(access("locked.dat", F_OK), 0);
  // A file that does not exist counts as deleted and shows no box.
  EXPECT_TRUE(ForceDeleteFile("never-there.dat"));
  EXPECT_TRUE(Shown().empty());
}

TEST_F(StartupChecksTest, ForceDeleteFileNamesWhatItCouldNotRemove) {
  // A non-empty directory is never deleted as a file, whoever runs the test.
  mkdir("busy", 0755);
  std::ofstream("busy/inside") << "x";
  EXPECT_FALSE(ForceDeleteFile("busy"));
  // The file name is appended straight to the message text, with no separator.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"msg_delete_file_falsebusy/msg_error"}));
  EXPECT_NE(access("testwrite.txt", F_OK), 0);
}

TEST_F(StartupChecksTest, AnUnreadableCurrentDirectoryEndsTheStart) {
  mkdir("gone", 0755);
  ASSERT_EQ(chdir("gone"), 0);
  // Removes the directory the process stands in, so its path can no longer be read.
  rmdir("../gone");
  EXPECT_FALSE(CheckWorkingFolder());
  ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"msg_dir_wrong/msg_error"}));
}

TEST_F(StartupChecksTest, ForceDeleteFileInAFolderThatCannotBeWritten) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes every folder";
  mkdir("busy", 0755);
  std::ofstream("busy/inside") << "x";
  chmod(".", 0555);
  EXPECT_FALSE(ForceDeleteFile("busy"));
  // Write permission comes back before the test ends, since the scratch folder could not be
  // emptied without it.
  chmod(".", 0755);
  // The same undeletable directory gives another message than in a writable folder, where the box
  // names the file.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"msg_disk_full/msg_error"}));
}

TEST(CommandTail, SwitchesAreWholeWords) {
  EXPECT_TRUE(HasSwitch("-copynew", "-copynew"));
  EXPECT_TRUE(HasSwitch("a -nochecknew\tb", "-nochecknew"));
  EXPECT_FALSE(HasSwitch("/x-copynew", "-copynew"));
  EXPECT_FALSE(HasSwitch("-copynewer", "-copynew"));
  EXPECT_FALSE(HasSwitch("", "--dumpinfo"));
  const char* argv[] = {"game.exe", "-rp:h:1:\"a b\"d:v:a:m", "/x"};
  // The program name is left out and the rest is joined by single spaces, with quotes kept as they
  // came.
  EXPECT_EQ(MakeCommandTail(3, argv), "-rp:h:1:\"a b\"d:v:a:m /x");
}

}  // namespace
