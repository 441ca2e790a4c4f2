/*
 * Runs small functions in forked children and checks how RunInForkedChild reports their end: a
 * return, an uncaught exception and a kill each have their own value. The second test uses the
 * kill to show which written bytes survive an abrupt end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/forked_child.h"

namespace {

TEST(ForkedChild, TellsAReturnAThrowAndAKillApart) {
  EXPECT_EQ(platform::RunInForkedChild([] {}), platform::ChildEnd::kExited);
  EXPECT_EQ(platform::RunInForkedChild([] { throw std::runtime_error("no"); }), platform::ChildEnd::kFailed);
  EXPECT_EQ(platform::RunInForkedChild([] { platform::KillCurrentProcess(); }), platform::ChildEnd::kKilled);
}

TEST(ForkedChild, AKilledChildLeavesWhatReachedTheFileAndLosesWhatWasBuffered) {
  // The name comes from a hash of the source path, so a later run may meet the same file; it is
  // removed before use.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("ka_forked_child_" + std::to_string(std::hash<std::string>()(__FILE__)));
  std::filesystem::remove(path);
  platform::ChildEnd end = platform::RunInForkedChild([&] {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fputs("flushed", file);
    std::fflush(file);
    // These bytes are still in the child's stdio buffer when it is killed, and that buffer dies
    // with the process.
    std::fputs(" buffered", file);
    platform::KillCurrentProcess();
  });
  EXPECT_EQ(end, platform::ChildEnd::kKilled);
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "flushed");
  std::filesystem::remove(path);
}

}  // namespace
