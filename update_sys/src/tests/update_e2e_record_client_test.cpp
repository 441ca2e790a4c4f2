// The stand-in game client the game-start tests run: started the way the launcher starts
// "client.exe", it records its argument vector, its directory and its open descriptors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process_start.h"
#include "platform/sleep.h"
#include "tests/ka_scratch_folder.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RecordClient, RecordsArgumentsDirectoryAndOnlyTheStandardDescriptors) {
  ka_base::KaScratchFolder folder;
  const std::string here = std::filesystem::current_path().string();
  const std::string out = here + "/started.txt";
  // A descriptor of the parent that the child must not inherit.
  std::ofstream held(here + "/held.txt");
  ASSERT_EQ(setenv("RECORD_CLIENT_OUT", out.c_str(), 1), 0);
  int error = 0;
  ASSERT_TRUE(platform::StartProcessWithArguments(RECORD_CLIENT, {"client.exe", "ur;name=one;ip=10.0.0.1;port=7000;ra=x"},
                                                  here.c_str(), &error))
      << error;
  // The child writes its record once; loopback-free, it ends within milliseconds.
  std::vector<std::string> lines;
  for (int i = 0; i < 5000 && (lines.empty() || lines.back().rfind("fd", 0) != 0); ++i) {
    platform::SleepMs(1);
    lines = Lines(out);
  }
  unsetenv("RECORD_CLIENT_OUT");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "arg 0 client.exe");
  EXPECT_EQ(lines[1], "arg 1 ur;name=one;ip=10.0.0.1;port=7000;ra=x");
  EXPECT_EQ(lines[2], "cwd " + here);
  std::vector<std::string> descriptors;
  for (const std::string& line : lines) {
    if (line.rfind("fd ", 0) == 0) descriptors.push_back(line.substr(3, line.find(' ', 3) - 3));
  }
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
  platform::ReapStartedProcesses();
}

}  // namespace
