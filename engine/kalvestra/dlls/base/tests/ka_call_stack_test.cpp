/*
 * Checks how call stacks are captured, stored and turned into text. The CallStack fixture goes
 * through the base and real frames, while the other tests call kaStoreCallStack and
 * kaFormatCallStack directly with made-up addresses and a made-up lookup, so their results do not
 * depend on the build. A frame list ends at a zero entry or at the given count, and a damaged walk
 * is marked by kCallStackDamaged in its first entry.
 */
#include "ka_call_stack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ka_base.h"

namespace ka_base {
namespace {

// Splits after each "\n" and keeps the line ending in the piece. Text left over after the last
// "\n" counts as a failure, since a printed stack must end with a whole line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end + 1 - start));
  EXPECT_EQ(start, text.size()) << "a cut line: " << text;
  return lines;
}

class CallStack : public testing::Test {
 protected:
  void TearDown() override { kaBaseRelease(); }
  KaBase* Base() { return kaGetBase(); }  // constructed, not started: call stacks need no Init
};

TEST_F(CallStack, ACapturedStackNamesTheTestFunctionWithFileAndLine) {
  uintptr_t frames[8];
  // Both statements share one source line so that __LINE__ equals the line recorded for the first
  // frame.
  Base()->CaptureCallStack(frames, 8); const int line = __LINE__;
  EXPECT_NE(frames[0], 0u);
  EXPECT_NE(frames[0], kCallStackDamaged);
  const std::vector<std::string> lines = Lines(Base()->PrintCallStack(frames, 8));
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines[0], testing::MatchesRegex("    .*ka_call_stack_test\\.cpp \\(" + std::to_string(line) +
                                             "\\): .*CallStack_ACapturedStackNamesTheTestFunctionWith"
                                             "FileAndLine_Test::TestBody\\(\\)\r\n"));
  EXPECT_LE(lines.size(), 8u);
}

TEST_F(CallStack, DumpPrintsAtMostFiveFrames) {
  const std::vector<std::string> lines = Lines(Base()->DumpCallStack(9));
  ASSERT_EQ(lines.size(), 5u);  // a test runs far deeper than five frames
  // The dump begins with DumpCallStack itself; its caller comes second.
  EXPECT_THAT(lines[0], testing::HasSubstr("DumpCallStack"));
  EXPECT_THAT(lines[1], testing::HasSubstr("CallStack_DumpPrintsAtMostFiveFrames_Test::TestBody()"));
  EXPECT_EQ(Lines(Base()->DumpCallStack(2)).size(), 2u);
  EXPECT_STREQ(Base()->DumpCallStack(0), "");
  EXPECT_STREQ(Base()->DumpCallStack(-4), "");
}

TEST_F(CallStack, AddressesArePrintedWhole) {
  // Neither lies in the program, so neither has a name.
  const uintptr_t frames[] = {0x7FFE123456789ABCu, 0x1234u, 0x89ABCDEFu, 0};
  // Addresses are padded to eight hex digits but not shortened beyond that. The zero entry has to
  // stop the printing, because the count of 8 is larger than the array.
  EXPECT_EQ(std::string(Base()->PrintCallStack(frames, 8)),
            "    0x7FFE123456789ABC (File and line number not available): (Function name unavailable)\r\n"
            "    0x00001234 (File and line number not available): (Function name unavailable)\r\n"
            "    0x89ABCDEF (File and line number not available): (Function name unavailable)\r\n");
  EXPECT_EQ(std::string(Base()->PrintCallStack(frames, 1)),
            "    0x7FFE123456789ABC (File and line number not available): (Function name unavailable)\r\n");
}

TEST_F(CallStack, AMarkedStackStartsWithTheHint) {
  const uintptr_t frames[] = {kCallStackDamaged, 0x5000u, 0};
  // The marker gets a line of its own as address 1, and the hint line ends in "\n" alone, unlike
  // the frame lines.
  EXPECT_EQ(std::string(Base()->PrintCallStack(frames, 3)),
            "HINT: The following call stack may be incomplete.\n"
            "    0x00000001 (File and line number not available): (Function name unavailable)\r\n"
            "    0x00005000 (File and line number not available): (Function name unavailable)\r\n");
}

bool Everywhere(uintptr_t) { return true; }
bool BelowAHundred(uintptr_t address) { return address < 100; }

TEST(CallStackStore, AWalkBecomesAFrameList) {
  struct Case {
    const char* what;
    std::vector<uintptr_t> walked;
    bool damaged;
    bool (*inModule)(uintptr_t);
    int depth;
    std::vector<uintptr_t> frames;  // the first depth entries afterwards (the rest stay 77)
  };
  // Entries still at 77 were not written: a list shorter than depth gets one closing zero and
  // nothing after it. In "damaged later" the marker replaces 10 while 20 stays. In "full before
  // the damage" the two walked frames already fill depth 2, so no marker is set.
  const Case cases[] = {
      {"whole", {10, 20, 30}, false, Everywhere, 3, {10, 20, 30}},
      {"short", {10, 20}, false, Everywhere, 4, {10, 20, 0, 77}},
      {"ends at 0", {10, 0, 30}, false, Everywhere, 3, {10, 0, 77}},
      {"ends outside the modules", {10, 200, 30}, false, BelowAHundred, 3, {10, 0, 77}},
      {"damaged later", {10, 20}, true, Everywhere, 4, {kCallStackDamaged, 20, 0, 77}},
      {"damaged first frame keeps its marker", {}, true, Everywhere, 3, {kCallStackDamaged, 0, 77}},
      {"damaged first frame, one entry", {}, true, Everywhere, 1, {kCallStackDamaged}},
      {"full before the damage", {10, 20}, true, Everywhere, 2, {10, 20}},
      {"nothing asked", {10}, true, Everywhere, 0, {}},
  };
  for (const Case& c : cases) {
    // The extra entry keeps the array from being empty when depth is 0; it is dropped before the
    // comparison.
    std::vector<uintptr_t> frames(c.frames.size() + 1, 77);
    kaStoreCallStack(c.walked.data(), static_cast<int>(c.walked.size()), c.damaged, c.inModule, frames.data(),
                     c.depth);
    frames.pop_back();
    EXPECT_EQ(frames, c.frames) << c.what;
  }
}

// Frames described by the test: 0x10 lies in the allocator, every other address in f.cpp with
// a function name of g_nameLength characters.
size_t g_nameLength = 10;
platform::CodeLocation Described(uintptr_t address) {
  platform::CodeLocation location;
  location.file = address == 0x10 ? "/build/glibc/MaLLoc/MALLOC.C" : "f.cpp";
  location.line = 7;
  location.function = std::string(g_nameLength, 'n');
  return location;
}

TEST(CallStackText, AllocatorFramesAreLeftOut) {
  const uintptr_t frames[] = {0x10, 0x20, 0x10, 0};
  char text[kCallStackTextMax + 1];
  g_nameLength = 3;
  // The one remaining line has 4 spaces, 5 characters of file name, 6 of " (7): ", 3 of function
  // name and 2 of line ending, 20 in all. The allocator path is recognised despite its mixed case.
  EXPECT_EQ(kaFormatCallStack(frames, 3, Described, text), 20);
  EXPECT_STREQ(text, "    f.cpp (7): nnn\r\n");
}

TEST(CallStackText, LinesThatNoLongerFitAreLeftOut) {
  const std::string prefix = "    f.cpp (7): ";
  std::vector<uintptr_t> frames(40, 0x20);
  frames.push_back(0);
  for (size_t lineLength : {100u, 101u, 2000u, 2001u}) {
    // The prefix has 15 characters and the line ending 2, so a 100-character line needs a name of
    // 83.
    g_nameLength = lineLength - prefix.size() - 2;
    char text[kCallStackTextMax + 1];
    const int length = kaFormatCallStack(frames.data(), 40, Described, text);
    // Only whole lines count. The 40 frames must be enough to fill the text at the shortest
    // length, or fewer lines than this would be printed.
    const size_t whole = kCallStackTextMax / lineLength;
    EXPECT_EQ(static_cast<size_t>(length), whole * lineLength) << lineLength;
    EXPECT_EQ(Lines(text).size(), whole) << lineLength;
  }
}

TEST_F(CallStack, EachThreadPrintsIntoItsOwnText) {
  const uintptr_t mine[] = {0x1111u, 0};
  const char* text = Base()->PrintCallStack(mine, 2);
  // Copied before the threads start, so that a later overwrite of the text behind the pointer
  // would show.
  const std::string before = text;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([this] {
      const std::vector<std::string> lines = Lines(Base()->DumpCallStack(5));
      EXPECT_EQ(lines.size(), 5u);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::string(text), before);
}

}  // namespace
}  // namespace ka_base
