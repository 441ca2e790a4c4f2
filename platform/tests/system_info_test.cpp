/*
 * Compares what the process and machine queries answer with independent evidence, such as files
 * under /proc and an allocation of known size.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(SystemInfo, CycleCounterRises) {
  uint64_t first = platform::CycleCounter();
  // Being volatile, it keeps the compiler from removing the loop, so that time really passes
  // between the two readings.
  volatile uint64_t sink = 0;
  for (int i = 0; i < 100000; ++i) sink = sink + static_cast<uint64_t>(i);
  EXPECT_GT(platform::CycleCounter(), first);
#if defined(__x86_64__)
  EXPECT_TRUE(platform::HasCycleCounter());
#endif
}

TEST(SystemInfo, ProcessMemoryFollowsAnAllocation) {
  uint64_t before = 0;
  ASSERT_TRUE(platform::ProcessMemoryBytes(&before));
  EXPECT_GT(before, 0u);
  // 64 << 20 is 67108864 bytes, large enough to stand out from other changes in the process's
  // memory.
  const size_t size = 64u << 20;
  std::vector<char> block(size, 1);  // written, so it is committed however the allocator maps it
  uint64_t during = 0;
  ASSERT_TRUE(platform::ProcessMemoryBytes(&during));
  EXPECT_GE(during, before + size);
  EXPECT_EQ(block[size - 1], 1);
}

TEST(SystemInfo, HostNameIsTheKernelsName) {
  std::ifstream file("/proc/sys/kernel/hostname");
  std::string expected;
  std::getline(file, expected);
  EXPECT_FALSE(platform::HostName().empty());
  EXPECT_EQ(platform::HostName(), expected);
}

TEST(SystemInfo, UserNameIsKnown) {
  std::string name = platform::UserName();
  EXPECT_FALSE(name.empty());
  // Colon and newline separate fields and entries in the passwd format, so neither can be part of
  // a name.
  EXPECT_EQ(name.find_first_of(":\n"), std::string::npos);
}

TEST(SystemInfo, ExecutablePathNamesThisTest) {
  std::string path = platform::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(std::filesystem::path(path).filename(), "system_info_test");
  // Compares the identity of the files, not the text of their paths.
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

}  // namespace
