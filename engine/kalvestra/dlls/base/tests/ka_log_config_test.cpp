/*
 * Drives ReadLogConfig with small XML texts and checks its answer, the notices it prints and the
 * logger tree it leaves under the root. The fixture starts a base in a scratch folder for each
 * test, and Read writes the file, runs the reader and captures the output. A missing output or a
 * file that cannot open only gives a notice and the answer stays true, while a structural error
 * answers false and attaches nothing. The last test starts the base itself, to see it choose
 * between the XML file and the simple keys.
 */
#include "ka_log_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_log.h"
#include "ka_log_output.h"
#include "ka_scratch_folder.h"
#include "ka_test_file_text.h"
#include "platform/clock.h"

namespace ka_base {
namespace {

// Noon UTC on 31 December 2008: the same date in every time zone from UTC-11 to UTC+11.
constexpr int64_t kNewYearsEveNoon = 1230724800;
// Both clock functions answer constants, so no time passes during a test and a date in a file name
// is predictable.
uint32_t Counter() { return 5000; }
int64_t Seconds() { return kNewYearsEveNoon; }

// A started base in a scratch folder, its clock fixed at kNewYearsEveNoon. Each test writes its
// configuration as "log.xml" and reads it; what ReadLogConfig prints is kept in Printed.
class LogConfig : public testing::Test {
 protected:
  void SetUp() override {
    // Static, so the address given to SetTestClock stays good after SetUp returns and until
    // TearDown takes the clock away.
    static const platform::TestClock clock{Counter, Seconds};
    platform::SetTestClock(&clock);
    ASSERT_TRUE(kaBaseInit("+[script]\n", nullptr, 0)) << kaGetLastBaseError();
    // A plain pointer that holds no reference: a test that releases the base early must not use
    // Root() afterwards.
    m_root = kaGetBase()->GetLog().Get();
  }
  void TearDown() override {
    // This is the second release in tests that call kaBaseRelease themselves to close a log file.
    // The test clock is taken away only once the base is gone.
    kaBaseRelease();
    platform::SetTestClock(nullptr);
  }

  // Writes text as log.xml and reads it; the answer of ReadLogConfig.
  bool Read(const std::string& text) {
    WriteWholeFile("log.xml", text);
    // Capturing starts after the file is written, so Printed holds the output of ReadLogConfig
    // alone.
    testing::internal::CaptureStdout();
    const bool read = ReadLogConfig("log.xml", kaGetBase());
    m_printed = testing::internal::GetCapturedStdout();
    return read;
  }
  const std::string& Printed() const { return m_printed; }
  KaLog* Root() const { return m_root; }
  SmartPtr<KaLogOutput> RootOutput(const char* name) const { return m_root->FindOutput(name); }

 private:
  // Built before SetUp and destroyed after TearDown, so the folder outlasts the base that works in
  // it.
  KaScratchFolder m_folder;
  KaLog* m_root = nullptr;
  std::string m_printed;
};

// The priorities an output lets through, as a string of 8 flags ("11111000" = FATAL to WARN).
std::string Mask(const SmartPtr<KaLogOutput>& output) {
  std::string mask;
  for (int priority = 0; priority < 8; ++priority) mask += output->IsPriorityEnabled(priority) ? '1' : '0';
  return mask;
}

TEST_F(LogConfig, PriorityListsSwitchPrioritiesInOrder) {
  struct Case {
    const char* list;  // null: no priority attribute
    const char* mask;
  };
  // A list without any entry leaves all priorities on; otherwise the list starts from none and its
  // entries apply from left to right. A bare name enables everything up to it, so WARN gives 0 to
  // 4, while a sign switches one priority. "*;-CRIT;-INFO" turns all on, then clears 2 and 6,
  // which gives "11011101". Names are case-sensitive, so "+warn" switches DEBUG.
  const Case cases[] = {
      {nullptr, "11111111"},     {"", "11111111"},         {" ;,\t", "11111111"},
      {"-DEBUG", "00000000"},    {"* -DEBUG", "11111110"}, {"WARN", "11111000"},
      {"+ERRO", "00010000"},     {"FATAL,+DEBUG", "10000001"}, {"*;-CRIT;-INFO", "11011101"},
      {"NOSUCH", "11111111"},    {"+warn", "00000001"},  // unknown names count as DEBUG
  };
  std::string definitions;
  // All cases share one configuration; case i becomes the output named "c" plus i, which is how
  // its mask is found again below.
  for (size_t i = 0; i < std::size(cases); ++i) {
    definitions += "<console name=\"c" + std::to_string(i) + "\"";
    if (cases[i].list) definitions += std::string(" priority=\"") + cases[i].list + "\"";
    definitions += "/>";
  }
  std::string adds;
  for (size_t i = 0; i < std::size(cases); ++i) adds += "<addoutput name=\"c" + std::to_string(i) + "\"/>";
  ASSERT_TRUE(Read("<log><outputdef>" + definitions + "</outputdef><logger name=\"root\">" + adds +
                   "</logger></log>"))
      << Printed();
  // Unknown priority names are accepted without a notice.
  EXPECT_EQ(Printed(), "");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SmartPtr<KaLogOutput> output = RootOutput(("c" + std::to_string(i)).c_str());
    ASSERT_FALSE(output.IsNull()) << i;
    EXPECT_EQ(Mask(output), cases[i].mask) << (cases[i].list ? cases[i].list : "(none)");
  }
}

TEST_F(LogConfig, FileNameTakesTheDateAndItsDirectoryIsMade) {
  // Makes sure that the directory found later was made by reading the configuration.
  ASSERT_FALSE(std::filesystem::exists("log"));
  ASSERT_TRUE(Read("<log><outputdef>"
                   "<file name=\"f\" file=\"log/[D].txt\" layout=\"%p|%m\" priority=\"INFO\"/>"
                   "</outputdef><logger name=\"root\"><addoutput name=\"f\"/></logger></log>"))
      << Printed();
  KaLog::Info(Root(), "started\n");
  KaLog::Debug(Root(), "masked off\n");
  kaBaseRelease();  // closes the file
  // [D] became yymmdd, so 31 December 2008 gives 081231. The mask INFO lets priorities 0 to 6
  // through, which leaves out the DEBUG line.
  EXPECT_EQ(ReadWholeFile("log/081231.txt"), "INFO|started\n");
}

TEST_F(LogConfig, AppendKeepsWhatTheFileHeld) {
  WriteWholeFile("kept.txt", "before\n");
  ASSERT_TRUE(Read("<log><outputdef><file name=\"f\" file=\"kept.txt\" append=\"1\" layout=\"%m\"/>"
                   "<file name=\"g\" file=\"fresh.txt\" append=\"yes\"/></outputdef>"
                   "<logger name=\"root\"><addoutput name=\"f\"/></logger></log>"));
  KaLog::Info(Root(), "after\n");
  kaBaseRelease();
  const std::string text = ReadWholeFile("kept.txt");
  // Only the two ends are compared; what the output writes between the old text and the new line
  // is left open here.
  EXPECT_EQ(text.substr(0, 7), "before\n");
  EXPECT_EQ(text.substr(text.size() - 6), "after\n");
}

TEST_F(LogConfig, LoggersAreReadBreadthFirst) {
  // Each logger names a missing output, so the notices show the order the loggers were read in:
  // every logger of one depth before the next.
  ASSERT_TRUE(Read("<log><logger name=\"root\">"
                   "<logger name=\"A\" toparent=\"TRUE\"><addoutput name=\"a\"/>"
                   "<logger name=\"A1\" toparent=\"false\"><addoutput name=\"a1\"/></logger></logger>"
                   "<addoutput name=\"r\"/>"
                   "<logger name=\"B\" toparent=\"true\"><addoutput name=\"b\"/></logger>"
                   "</logger></log>"));
  // The root's own addoutput stands after logger A in the text but is reported first, and B at
  // depth one comes before A1 at depth two.
  EXPECT_EQ(Printed(),
            "Log配置: 找不到root的输出r\n"
            "Log配置: 找不到A的输出a\n"
            "Log配置: 找不到B的输出b\n"
            "Log配置: 找不到A1的输出a1\n");
  ASSERT_TRUE(Root()->HasChild("A"));
  ASSERT_TRUE(Root()->HasChild("B"));
  // A1 hangs under A, not under the root.
  EXPECT_FALSE(Root()->HasChild("A1"));
  SmartPtr<KaLog> a = Root()->GetChild("A");
  EXPECT_TRUE(a->HasChild("A1"));
  EXPECT_FALSE(a->GetToParent());  // the comparison is exact
  EXPECT_FALSE(a->GetChild("A1")->GetToParent());
  EXPECT_TRUE(Root()->GetChild("B")->GetToParent());
}

TEST_F(LogConfig, OutputsAreSharedAndNamelessEntriesAreSkipped) {
  ASSERT_TRUE(Read("<log>\n  <outputdef>\n    <console name=\"c\" color=\"12\"/>\n"
                   "    <syslog name=\"s\" logname=\"game\" facility=\"3\"/>\n"
                   "    <other name=\"o\"/>\n  </outputdef>\n"
                   "  <logger name=\"root\">\n    <addoutput/>\n    <logger><addoutput name=\"c\"/></logger>\n"
                   "    <logger name=\"net\"><addoutput name=\"c\"/><addoutput name=\"s\"/></logger>\n"
                   "    <addoutput name=\"late\"/>\n  </logger>\n"
                   "  <outputdef><console name=\"late\"/></outputdef>\n</log>\n"))
      << Printed();
  // The nameless addoutput and the nameless logger give the same notice. The element "other" is
  // passed over silently, and the syslog definition yields no output, so s is reported as not
  // found.
  EXPECT_EQ(Printed(),
            "Log配置: 找不到root的输出\n"
            "Log配置: 找不到root的输出\n"
            "Log配置: 找不到root的输出late\n"
            "Log配置: 找不到net的输出s\n");
  SmartPtr<KaLog> net = Root()->GetChild("net");
  ASSERT_FALSE(net->FindOutput("c").IsNull());
  // The nameless logger was skipped together with its contents, so its addoutput did not fall to
  // the root.
  EXPECT_TRUE(RootOutput("c").IsNull());
  EXPECT_TRUE(RootOutput("late").IsNull());  // after the logger: not read
}

TEST_F(LogConfig, AFileThatCannotOpenIsLeftOut) {
  // Read has just written log.xml as a plain file, so a path that uses it as a directory cannot be
  // opened.
  ASSERT_TRUE(Read("<log><outputdef><file name=\"f\" file=\"log.xml/x.txt\"/></outputdef>"
                   "<logger name=\"root\"><addoutput name=\"f\"/></logger></log>"));
  // The failed open drops the definition, so the logger that names f then gives a second notice.
  // The answer is still true.
  EXPECT_EQ(Printed(), "Log配置错误: 文件[log.xml/x.txt]不能打开\nLog配置: 找不到root的输出f\n");
  EXPECT_TRUE(RootOutput("f").IsNull());
}

TEST_F(LogConfig, FatalErrorsLeaveTheTreeAsItWas) {
  struct Case {
    const char* text;
    const char* printed;
    // Only the case with the wrong root element needs another closing tag.
    const char* close = "</log>";
  };
  // Follows every case and would attach output c and child x if the reader carried on after the
  // error, which the checks in the loop rule out.
  const char* tail = "<logger name=\"root\"><addoutput name=\"c\"/><logger name=\"x\"/></logger>";
  // The first case leaves outputdef open, so the closing tags do not match. In the cases with a
  // wrong logger name the outputs have already been read without error, and the tree must still be
  // untouched.
  const Case cases[] = {
      {"<log><outputdef>", "Log配置: 配置文件格式错误\n"},
      {"<logs><outputdef><console name=\"c\"/></outputdef>", "Log配置: 根的名字必须为log\n", "</logs>"},
      {"<log><outputdef><console name=\"c\"/><console/></outputdef>", "Log配置: 输出必须包含name属性\n"},
      {"<log><outputdef><console name=\"c\"/><file name=\"c\" file=\"c.txt\"/></outputdef>",
       "Log配置: 存在两个相同名字的输出\n"},
      {"<log><outputdef><console name=\"c\"/></outputdef><outputdef><console name=\"c\"/></outputdef>",
       "Log配置: 存在两个相同名字的输出\n"},
      {"<log><outputdef><file name=\"c\"/></outputdef>", "Log配置: file输出必须包含file属性\n"},
      {"<log><outputdef><syslog name=\"c\"/></outputdef>", "Log配置: syslog输出必须包含logname属性\n"},
      {"<log><outputdef><console name=\"c\"/></outputdef><appender/>", "Log配置文件项错误\n"},
      {"<log><outputdef><console name=\"c\"/></outputdef><logger name=\"Root\"><addoutput name=\"c\"/></logger>",
       "Log配置: 顶层输出的名字必须为root\n"},
      {"<log><outputdef><console name=\"c\"/></outputdef><logger><addoutput name=\"c\"/></logger>",
       "Log配置: 顶层输出的名字必须为root\n"},
  };
  // All cases run against the same base, so anything attached by one would also show in those
  // after it.
  for (const Case& c : cases) {
    EXPECT_FALSE(Read(std::string(c.text) + tail + c.close)) << c.text;
    EXPECT_EQ(Printed(), c.printed) << c.text;
    EXPECT_TRUE(RootOutput("c").IsNull()) << c.text;
    EXPECT_FALSE(Root()->HasChild("x")) << c.text;
  }
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ReadLogConfig(nullptr, kaGetBase()));
  EXPECT_FALSE(ReadLogConfig("missing.xml", kaGetBase()));
  // Both calls fail, but together they print a single notice.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Log配置: 配置文件格式错误\n");
}

// The base reads the XML configuration in place of the simple keys, and the keys when it fails.
TEST(LogConfigInBase, ReplacesTheLogKeysOnlyWhenRead) {
  KaScratchFolder folder;
  WriteWholeFile("good.xml", "<log><outputdef><console name=\"xml\"/></outputdef>"
                             "<logger name=\"root\"><addoutput name=\"xml\"/></logger></log>");
  // Well-formed XML, but its root element is not log.
  WriteWholeFile("bad.xml", "<config/>");
  // Both runs get the same simple keys, so the output found and the level tell which source was
  // used.
  const char* keys = "\nPriority = 3\nConsole = true\n";
  ASSERT_TRUE(kaBaseInit((std::string("+[base.log]\nconfig = \"good.xml\"") + keys).c_str(), nullptr, 0));
  EXPECT_FALSE(kaGetBase()->GetLog()->FindOutput("xml").IsNull());
  EXPECT_TRUE(kaGetBase()->GetLog()->FindOutput("console").IsNull());
  // The key Priority = 3 had no effect, since the XML file was read.
  EXPECT_EQ(kaGetBase()->GetLog()->GetLevel(), 7);
  kaBaseRelease();

  // Here the reader runs inside kaBaseInit, so the whole start is captured and the notice is
  // looked for within it.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(kaBaseInit((std::string("+[base.log]\nconfig = \"bad.xml\"") + keys).c_str(), nullptr, 0));
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr("Log配置: 根的名字必须为log\n"));
  EXPECT_TRUE(kaGetBase()->GetLog()->FindOutput("xml").IsNull());
  EXPECT_FALSE(kaGetBase()->GetLog()->FindOutput("console").IsNull());
  EXPECT_EQ(kaGetBase()->GetLog()->GetLevel(), 3);
  kaBaseRelease();
}

}  // namespace
}  // namespace ka_base
