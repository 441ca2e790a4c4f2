/*
 * Checks what happens to a record on its way through a log output: priorities and a filter can
 * drop it, a layout turns it into text, and the file or console output writes it. The first tests
 * use RecordingOutput, whose lines hold the formatted texts. The FileOutput fixture gives each
 * test a path of its own, and its tests read the file while the output is still open, so they
 * depend on each line being flushed.
 */
#include "ka_log_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ka_log.h"
#include "ka_log_layout.h"
#include "ka_log_output_file.h"
#include "ka_log_recording_output.h"
#include "ka_test_file_text.h"

namespace ka_base {
namespace {

using Lines = std::vector<std::string>;

// Opening for append writes this line first, even when the file is new.
const std::string kRunSeparator = std::string(47, '-') + "\n";

KaLogRecord MakeRecord(int priority, const char* message) {
  return KaLogRecord{"Base", message, "main.cpp", 3, priority, 1710504000};
}

TEST(OutputPriorities, SetPriorityEnablesTheMostSevereOnes) {
  // SetPriority(n) enables 0 to n, so 4 makes 5 the first disabled priority. From 7 upwards, and
  // for -1, all eight are enabled and the answer is 8.
  struct Case {
    int n;
    int first;  // first disabled priority
  } cases[] = {{0, 1}, {4, 5}, {6, 7}, {7, 8}, {8, 8}, {-1, 8}, {100, 8}};
  for (const Case& c : cases) {
    RecordingOutput out("o");
    out.SetPriority(c.n);
    EXPECT_EQ(out.GetPriority(), c.first) << c.n;
    for (int p = 0; p < 8; ++p) EXPECT_EQ(out.IsPriorityEnabled(p), p < c.first) << c.n << " " << p;
  }
}

TEST(OutputPriorities, EnableAndDisableSinglePriorities) {
  RecordingOutput out("o");
  EXPECT_EQ(out.GetPriority(), 8);
  out.DisablePriority(2);
  // GetPriority answers the lowest disabled priority, so it gives 2 although 3 to 7 are still
  // enabled.
  EXPECT_EQ(out.GetPriority(), 2);
  EXPECT_TRUE(out.IsPriorityEnabled(3));
  // Priorities outside 0 to 7 are ignored, and asking about them answers false. The 8 answered
  // after EnablePriority(2) shows that these calls switched nothing.
  out.DisablePriority(8);
  out.DisablePriority(-1);
  out.EnablePriority(8);
  EXPECT_FALSE(out.IsPriorityEnabled(8));
  EXPECT_FALSE(out.IsPriorityEnabled(-1));
  out.EnablePriority(2);
  EXPECT_EQ(out.GetPriority(), 8);

  out.SetPriority(4);
  // Sends one record of each priority with its name as the message, so the recorded lines show
  // which got through.
  for (int p = 0; p < 8; ++p) out.Write(MakeRecord(p, PriorityName(p)));
  EXPECT_EQ(out.lines, Lines({"FATAL", "ALERT", "CRIT", "ERRO", "WARN"}));
}

TEST(OutputLayouts, BasicPatternAndNone) {
  RecordingOutput out("o", nullptr);  // the output's own default: LayoutBase
  KaLogRecord record = MakeRecord(4, "m");
  char expected[KaLogOutput::kLineSize];
  KaLogOutput::LayoutBase().Format(record, expected, sizeof expected);
  out.Write(record);
  EXPECT_EQ(out.lines.back(), expected);

  out.SetPattern("<%m>");
  out.Write(record);
  EXPECT_EQ(out.lines.back(), "<m>");
  ASSERT_FALSE(out.GetLayout().IsNull());

  // Without a layout the output falls back to FormatLogLine, not to LayoutBase; that line also
  // carries the file position, as the search for "main.cpp:3] m" shows.
  out.SetLayout(SmartPtr<KaLogOutput::Layout>());
  EXPECT_TRUE(out.GetLayout().IsNull());
  FormatLogLine(record, expected, sizeof expected);
  out.Write(record);
  EXPECT_EQ(out.lines.back(), expected);
  EXPECT_NE(out.lines.back().find("main.cpp:3] m"), std::string::npos);

  out.SetBasicLayout();
  KaLogOutput::LayoutBase().Format(record, expected, sizeof expected);
  out.Write(record);
  EXPECT_EQ(out.lines.back(), expected);
}

TEST(OutputFilter, MinusOneDrops) {
  struct Filter : KaLogOutput::Filter {
    int answer = -1;
    int Apply(const KaLogRecord&) override { return answer; }
  };
  RecordingOutput out("o");
  Filter* filter = new Filter;
  // The output now holds the filter. The plain pointer serves to change the answer between writes
  // and must not be used once SetFilter replaces the filter below.
  out.SetFilter(SmartPtr<KaLogOutput::Filter>(filter));
  EXPECT_EQ(out.GetFilter().Get(), filter);
  out.Write(MakeRecord(3, "dropped"));
  filter->answer = 1;
  out.Write(MakeRecord(3, "kept"));
  out.SetFilter(SmartPtr<KaLogOutput::Filter>());
  out.Write(MakeRecord(3, "unfiltered"));
  EXPECT_EQ(out.lines, Lines({"kept", "unfiltered"}));
}

class FileOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests do not meet in one file.
    path = ::testing::TempDir() + "ka_log_output_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    // Clears what an interrupted run may have left, since append and truncate behave differently
    // on an existing file.
    std::remove(path.c_str());
  }
  // The outputs are locals of the test body, so they are gone before the file is removed.
  void TearDown() override { std::remove(path.c_str()); }

  void WriteFile(const std::string& text) { WriteWholeFile(path, text); }
  std::string ReadFile() { return ReadWholeFile(path); }

  std::string path;
};

TEST_F(FileOutput, AppendMarksTheNewRunAndKeepsTheOldText) {
  WriteFile("old\n");
  SmartPtr<KaLog> log = CreateLog("root");
  ASSERT_TRUE(AddFileOutput(log.Get(), "file", path.c_str(), true));
  log->FindOutput("file")->SetPattern("%c %m");
  KaLog::Error(log.Get(), "first\n");
  // Flushed line by line: the text is there while the output is still open.
  EXPECT_EQ(ReadFile(), "old\n" + kRunSeparator + "root first\n");
}

TEST_F(FileOutput, WithoutAppendTheFileIsTruncated) {
  WriteFile("old\n");
  SmartPtr<KaLogOutput> out = CreateFileOutput("file", path.c_str(), false);
  ASSERT_FALSE(out.IsNull());
  EXPECT_EQ(ReadFile(), "");
  out->SetPattern("%m");
  out->Write(MakeRecord(3, "line\n"));
  EXPECT_EQ(ReadFile(), "line\n");
}

TEST_F(FileOutput, AppendCreatesAMissingFile) {
  SmartPtr<KaLogOutput> out = CreateFileOutput("file", path.c_str(), true);
  ASSERT_FALSE(out.IsNull());
  EXPECT_EQ(ReadFile(), kRunSeparator);
}

TEST_F(FileOutput, DuplicateNameIsRefusedBeforeTheFileIsOpened) {
  SmartPtr<KaLog> log = CreateLog("root");
  ASSERT_TRUE(AddFileOutput(log.Get(), "file", path.c_str(), false));
  log->FindOutput("file")->SetPattern("%m");
  KaLog::Error(log.Get(), "kept\n");
  EXPECT_FALSE(AddFileOutput(log.Get(), "file", path.c_str(), false));
  EXPECT_FALSE(AddFileOutput(log.Get(), "file", path.c_str(), true));
  // Had a refused call opened the file, the first would have emptied it and the second would have
  // added a separator line.
  EXPECT_EQ(ReadFile(), "kept\n");
  EXPECT_FALSE(AddFileOutput(nullptr, "file", path.c_str(), false));
}

TEST_F(FileOutput, FileThatCannotBeOpened) {
  std::string missingDir = ::testing::TempDir() + "no_such_dir_ka_log/x.log";
  // The missing directory is not created, and the open fails.
  EXPECT_TRUE(CreateFileOutput("file", missingDir.c_str(), false).IsNull());
  EXPECT_TRUE(CreateFileOutput("file", "", true).IsNull());
  SmartPtr<KaLog> log = CreateLog("root");
  EXPECT_FALSE(AddFileOutput(log.Get(), "file", missingDir.c_str(), true));
  // A failed open leaves nothing attached to the logger.
  EXPECT_TRUE(log->FindOutput("file").IsNull());
}

TEST_F(FileOutput, UnopenedOutputDropsLines) {
  KaLogOutputFile out("file", path.c_str(), false);
  // Constructing the output does not open the file; until Open is called a written line is dropped
  // without an error.
  out.Write(MakeRecord(3, "nowhere"));
  EXPECT_FALSE(out.IsOpen());
  EXPECT_TRUE(out.Open());
  EXPECT_EQ(std::string(out.GetFileName().c_str()), path);
}

TEST(ConsoleOutput, WritesPlainLinesToStandardOutput) {
  ::testing::internal::CaptureStdout();
  // Made while standard output goes to the capture file, so it is not a terminal: no colour codes.
  SmartPtr<KaLogOutput> out = CreateConsoleOutput("console", 0x0C);
  out->Write(MakeRecord(4, "hello %s\n"));  // written verbatim, not used as a format
  std::string text = ::testing::internal::GetCapturedStdout();
  // The time of day depends on the time zone, so only the length and the text after it are
  // compared. ASSERT comes first because substr(9), which skips '[' and the eight characters of
  // the time, needs a line that long.
  ASSERT_EQ(text.size(), std::string("[hh:mm:ss WARN] hello %s\n").size()) << text;
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.substr(9), " WARN] hello %s\n");
  EXPECT_EQ(text.find('\033'), std::string::npos);
}

}  // namespace
}  // namespace ka_base
