#include "ka_memory_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ka_scratch_folder.h"

namespace ka_base {
namespace {

TEST(KaMemoryManager, SettingsAndZeroBreakNumber) {
  KaMemoryManager manager;
  EXPECT_EQ(manager.MemBreak(), 0);
  EXPECT_TRUE(manager.DumpMemLeak());
  EXPECT_TRUE(manager.LeakBreak());
  manager.SetMemBreak(1234);
  manager.SetMemBreak(0);  // not configured: the number stays
  EXPECT_EQ(manager.MemBreak(), 1234);
  manager.SetLeakBreak(false);
  EXPECT_FALSE(manager.LeakBreak());
  manager.SetDumpMemLeak(false);  // and no report from this one's destructor
}

TEST(KaMemoryManager, ExitReport) {
  KaScratchFolder folder;
  KaMemoryManager manager;
  manager.SetDumpMemLeak(false);
  manager.WriteExitReport();
  EXPECT_FALSE(std::filesystem::exists("memory_leak.txt"));

  manager.SetDumpMemLeak(true);
  manager.WriteExitReport();
  const std::string report = KaScratchFolder::Read("memory_leak.txt");
  // "No memory leak. Www Mmm dd hh:mm:ss yyyy\n"
  ASSERT_EQ(report.size(), 16u + 25u) << report;
  EXPECT_EQ(report.substr(0, 16), "No memory leak. ");
  EXPECT_EQ(report.back(), '\n');

  // The report replaces an older one.
  manager.WriteExitReport();
  EXPECT_EQ(KaScratchFolder::Read("memory_leak.txt").size(), report.size());
  manager.SetDumpMemLeak(false);
}

TEST(KaMemoryManager, CreatedOnce) {
  EXPECT_EQ(kaGetMemoryManager(), nullptr);
  kaMemoryManagerInit();
  KaMemoryManager* manager = kaGetMemoryManager();
  ASSERT_NE(manager, nullptr);
  kaMemoryManagerInit();
  EXPECT_EQ(kaGetMemoryManager(), manager);
  // Keeps the process's exit report out of the test folder.
  manager->SetDumpMemLeak(false);
}

}  // namespace
}  // namespace ka_base
