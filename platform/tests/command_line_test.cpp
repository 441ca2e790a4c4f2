#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct JoinCase {
  std::vector<const char*> words;
  const char* joined;
};

// Each case is read back by the Windows splitting rules: quotes group, a backslash is literal
// unless it stands in front of a quote.
TEST(CommandLine, JoinQuotesOnlyWhatTheSplittingRulesNeed) {
  const JoinCase cases[] = {
      {{"game.exe"}, "game.exe"},
      {{"game.exe", "-nochecknew", "/server:1"}, "game.exe -nochecknew /server:1"},
      {{"/opt/my game/game.exe", "x"}, "\"/opt/my game/game.exe\" x"},
      {{"a", ""}, "a \"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"C:\\dir\\"}, "C:\\dir\\"},
      {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},
      {{"a\\\"b"}, "\"a\\\\\\\"b\""},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(platform::JoinCommandLine(c.words.data(), static_cast<int>(c.words.size())), c.joined);
  }
}

TEST(CommandLine, ProcessCommandLineStartsWithTheProgram) {
  const std::string line = platform::ProcessCommandLine();
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find("command_line_test"), std::string::npos);
}

}  // namespace
