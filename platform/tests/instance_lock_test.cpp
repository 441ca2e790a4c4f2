/*
 * Checks a lock that one process at a time can hold for a given name. The fixture points
 * XDG_RUNTIME_DIR at a temporary folder, where the lock is a file called after the name with .lock
 * added. A repeated call in the holder succeeds, so a conflict needs a second process: the tests
 * fork and read the result from the exit status.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/process_start.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

// Each test locks in a runtime folder of its own.
class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = MakeTempDirectory("instance_lock_");
    ASSERT_FALSE(runtime.empty());
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    RemoveTree(runtime);
  }

  // What a forked process gets for the lock of that name.
  static InstanceLockResult InAnotherProcess(const char* name) {
    const pid_t child = fork();
    // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
    // copied from the test program.
    if (child == 0) _exit(static_cast<int>(AcquireInstanceLock(name)));
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<InstanceLockResult>(WEXITSTATUS(status));
  }

  std::string runtime;
};

TEST_F(InstanceLockTest, OneHolderPerNameUntilItEnds) {
  // The child's lock ends with its process, so the parent can take the same name next.
  EXPECT_EQ(InAnotherProcess("first.exe"), InstanceLockResult::kAcquired);
  ASSERT_EQ(AcquireInstanceLock("first.exe"), InstanceLockResult::kAcquired);
  EXPECT_EQ(AcquireInstanceLock("first.exe"), InstanceLockResult::kAcquired);
  EXPECT_EQ(InAnotherProcess("first.exe"), InstanceLockResult::kHeldElsewhere);
  EXPECT_EQ(InAnotherProcess("second.tmp"), InstanceLockResult::kAcquired);
}

TEST_F(InstanceLockTest, AStartedChildDoesNotInheritTheLock) {
  // A launcher that takes the lock, starts a long-lived child and ends.
  const pid_t launcher = fork();
  if (launcher == 0) {
    if (AcquireInstanceLock("handover.exe") != InstanceLockResult::kAcquired) _exit(1);
    // The sleep outlives the launcher. Had it inherited the lock, the last acquire would find the
    // name held elsewhere.
    _exit(StartProcess("/bin/sleep", "sleep 3", nullptr, nullptr) ? 0 : 2);
  }
  int status = 0;
  waitpid(launcher, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(AcquireInstanceLock("handover.exe"), InstanceLockResult::kAcquired);
}

TEST_F(InstanceLockTest, RefusesAPlantedLinkAndNamesWithFolders) {
  // The link lies exactly where the lock file would go; following it would touch a file outside
  // the folder.
  ASSERT_EQ(symlink("/tmp/elsewhere", (runtime + "/planted.exe.lock").c_str()), 0);
  EXPECT_EQ(AcquireInstanceLock("planted.exe"), InstanceLockResult::kFailed);
  EXPECT_EQ(AcquireInstanceLock("../escape.exe"), InstanceLockResult::kFailed);
  EXPECT_EQ(AcquireInstanceLock(""), InstanceLockResult::kFailed);
}

TEST_F(InstanceLockTest, AnOpenRuntimeFolderIsNotUsed) {
  // Mode 0755 lets other users into the folder. The lock is still granted, but its file must not
  // appear here.
  chmod(runtime.c_str(), 0755);
  ASSERT_EQ(AcquireInstanceLock("fallback.exe"), InstanceLockResult::kAcquired);
  struct stat status;
  EXPECT_NE(lstat((runtime + "/fallback.exe.lock").c_str(), &status), 0);
}

}  // namespace
}  // namespace platform
