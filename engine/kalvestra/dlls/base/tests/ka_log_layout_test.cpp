/*
 * Checks how log records become text: the placeholders of a pattern, the cut at the buffer size
 * and the texts kept per thread. MakeRecord supplies the record, and Format runs a layout and
 * checks the terminator and the answered length before it returns the line. Expected dates and
 * times are built through KaDateTime, so they are not tied to one time zone.
 */
#include "ka_log_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ka_time.h"

namespace ka_base {
namespace {

// 2024-03-15 12:00:00 UTC: the same calendar day in every time zone within twelve hours of UTC.
constexpr uint32_t kTime = 1710504000;

KaLogRecord MakeRecord(const char* message, const char* file = "main.cpp") {
  return KaLogRecord{"Base", message, file, 42, 4, kTime};
}

std::string Format(KaLogOutput::Layout& layout, const KaLogRecord& record,
                   int size = KaLogOutput::kLineSize) {
  // The '#' filling makes a missing terminator visible. The extra byte keeps the check at index
  // length inside the buffer even if a layout answers size itself.
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
  int length = layout.Format(record, buffer.data(), size);
  EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0');
  EXPECT_EQ(std::string(buffer.data()).size(), static_cast<size_t>(length));
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string LocalDate() {
  KaDateTime t(kTime);
  char text[16];
  snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
  return text;
}

std::string LocalTime() {
  KaDateTime t(kTime);
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

TEST(LayoutPattern, PlaceholdersAndLiterals) {
  struct Case {
    const char* pattern;
    std::string expected;
  } cases[] = {
      {"%m", "hello\n"},
      {"[%t %p] %m", "[" + LocalTime() + " WARN] hello\n"},
      {"%c|%f|%p", "Base|main.cpp:42|WARN"},
      {"%d", LocalDate()},
      {"%T", LocalDate() + " " + LocalTime()},
      {"%s", "1710504000"},
      {"%x%m", ":(hello\n"},  // a letter the layout does not know
      {"%%", ":("},           // nor does it know "%"
      {"%%m", ":(m"},         // the second "%" is taken as the letter, "m" is text
      {"100%", "100%"},       // a "%" at the very end stays
      {"%", "%"},
      {"a%m%", "ahello\n%"},
      {"plain text", "plain text"},
      {"", ""},
  };
  // The message carries its own line end and the pattern adds none. An unknown letter is used up
  // and gives ":(", so "%%m" leaves "m" as text.
  KaLogRecord record = MakeRecord("hello\n");
  for (const Case& c : cases) {
    KaLogOutput::LayoutPattern layout(c.pattern);
    EXPECT_EQ(Format(layout, record), c.expected) << "pattern \"" << c.pattern << "\"";
  }
  // A null pattern acts like an empty one.
  KaLogOutput::LayoutPattern none(nullptr);
  EXPECT_EQ(Format(none, record), "");
}

TEST(LayoutPattern, PositionIsCutAt119Characters) {
  std::string file(300, 'f');
  KaLogOutput::LayoutPattern layout("%f");
  // The limit covers name and line number together: 300 characters lose the ":42" as well, while
  // 100 plus 3 fit below.
  EXPECT_EQ(Format(layout, MakeRecord("", file.c_str())), std::string(119, 'f'));
  KaLogOutput::LayoutPattern full("%f");
  std::string shortFile(100, 'f');
  EXPECT_EQ(Format(full, MakeRecord("", shortFile.c_str())), shortFile + ":42");
}

// Every layout writes a prefix of its full line: size - 1 characters when the line does not fit,
// always terminated, and answers what it wrote.
TEST(LineFormats, CutAtSizeMinusOne) {
  std::string message(1023, 'm');
  KaLogRecord record = MakeRecord(message.c_str());
  KaLogOutput::LayoutBase base;
  KaLogOutput::LayoutPattern pattern("<%c> %m %f");
  // Wraps the free function FormatLogLine as a layout, so that the same loop can check it.
  struct NoLayout : KaLogOutput::Layout {
    int Format(const KaLogRecord& r, char* buffer, int size) override {
      return FormatLogLine(r, buffer, size);
    }
  } none;
  // The bracket is left open because the third line puts the file position before it.
  const std::string head = "[" + LocalDate() + " " + LocalTime() + " WARN Base";
  const std::string lines[] = {head + "] " + message, "<Base> " + message + " main.cpp:42",
                               head + " main.cpp:42] " + message};
  KaLogOutput::Layout* layouts[] = {&base, &pattern, &none};
  for (int k = 0; k < 3; ++k) {
    const std::string& full = lines[k];
    ASSERT_GT(full.size(), 1023u);
    // These lines are a little over 1040 characters and fit whole at the default size; the next
    // test reaches the cut at 1223.
    EXPECT_EQ(Format(*layouts[k], record), full.substr(0, 1223)) << k;
    const int n = static_cast<int>(full.size());
    // The sizes lie around the edge: n drops one character for the terminator, n + 1 is the first
    // to hold the whole line, and size 1 leaves an empty string.
    for (int size : {1, 2, 100, n - 1, n, n + 1, n + 2}) {
      std::string cut = Format(*layouts[k], record, size);
      EXPECT_EQ(cut, full.substr(0, static_cast<size_t>(std::min(n, size - 1)))) << k << " size " << size;
    }
  }
}

TEST(LineFormats, LongMessageFillsTheOutputBuffer) {
  std::string message(1400, 'm');
  KaLogOutput::LayoutBase base;
  EXPECT_EQ(Format(base, MakeRecord(message.c_str())).size(), 1223u);
}

TEST(LineFormats, OutOfRangePriorityIsNamedDebug) {
  KaLogRecord record = MakeRecord("x");
  // Valid priorities run from 0 to 7.
  record.priority = 9;
  KaLogOutput::LayoutPattern layout("%p");
  EXPECT_EQ(Format(layout, record), "DEBUG");
}

// The formatted components keep their text per thread: two threads formatting different records
// at the same time each get their own line.
TEST(LayoutPattern, ThreadsFormattingAtOnceKeepTheirOwnTexts) {
  KaLogOutput::LayoutPattern layout("%f %s %T");
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread counts only in its own element, so no lock is
  // needed.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it, while the one layout is shared
    // on purpose.
    threads.emplace_back([&, t] {
      std::string file = "thread" + std::to_string(t) + ".cpp";
      // File, line and day differ for each thread, so text that leaked from another thread cannot
      // match.
      KaLogRecord record{"Base", "", file.c_str(), t, 4, kTime + static_cast<uint32_t>(t) * 86400};
      std::string expected = Format(layout, record);
      for (int i = 0; i < 20000; ++i) {
        char line[200];
        layout.Format(record, line, sizeof line);
        if (expected != line) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << t;
}

}  // namespace
}  // namespace ka_base
