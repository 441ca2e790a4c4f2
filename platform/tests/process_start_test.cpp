/*
 * Covers the way from a command line to a running child: splitting the line into words,
 * recognising programs this machine can run, and starting one, together with the check on
 * addresses to open. The fixture gives a temporary folder for programs and scripts. A started
 * child runs on its own, so it reports through files there: it writes its output first and a .done
 * marker last, and AwaitFile polls for the marker before reading.
 */
#include "platform/process_start.h"

#include "platform/open_url.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sleep.h"
#include "platform/system_info.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

using Words = std::vector<std::string>;

struct SplitCase {
  const char* text;
  Words words;
};

// A blank at the start ends the first word at once, so " -copynew" yields an empty program name.
// Backslashes count only before a quote: in a\\"b c" the pair gives one backslash and the quote
// opens a quoted part, giving a\b c, while in a\"b the quote is literal. A doubled quote inside
// quotes stands for one, and an unclosed quote runs to the end.
TEST(SplitCommandLine, FollowsTheWindowsRules) {
  const SplitCase cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {" -copynew", {"", "-copynew"}},
      {"  ", {""}},
      {"\"C:\\Program Files\\g.exe\" x", {"C:\\Program Files\\g.exe", "x"}},
      {"p \"a b\"\tc", {"p", "a b", "c"}},
      {"p a\\\\b", {"p", "a\\\\b"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"\"", {"p", ""}},
      {"p ur;name=x /a:b", {"p", "ur;name=x", "/a:b"}},
      {"p \"open", {"p", "open"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitCommandLine(c.text, true), c.words) << c.text;
  EXPECT_EQ(SplitCommandLine("\"a b\" c", false), (Words{"a b", "c"}));
}

class ProcessStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempDirectory("process_start_");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override { RemoveTree(folder); }

  std::string Path(const char* name) const { return folder + "/" + name; }

  void Write(const char* name, const std::string& bytes, mode_t mode) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    // The stream creates the file with default permissions less the umask, so the wanted mode is
    // set afterwards.
    chmod(Path(name).c_str(), mode);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Waits for a started child to write its file (the child runs on its own; nothing is timed).
  std::string AwaitFile(const char* name) const {
    // The wait ends after 1000 rounds of 10 ms, a little over ten seconds. Without the marker the
    // text read may be empty or partial, and the caller's comparison then fails.
    for (int i = 0; i < 1000 && !std::filesystem::exists(Path(name) + ".done"); ++i) SleepMs(10);
    return Read(Path(name));
  }

  std::string folder;
};

TEST_F(ProcessStartTest, RecognisesProgramsOfThisMachineOnly) {
  const std::string self = ExecutablePath();
  EXPECT_TRUE(IsRunnableProgram(self.c_str()));
  const std::string bytes = Read(self);
  // Cut inside the first loadable segment (the debug sections at the end are never loaded).
  Write("cut", bytes.substr(0, 8192), 0755);
  Write("text", "#!/bin/sh\necho hi\n", 0755);
  // 64 bytes are exactly a 64-bit ELF header: the header is whole, but the program headers it
  // points to are not there.
  Write("header-only", bytes.substr(0, 64), 0755);
  EXPECT_FALSE(IsRunnableProgram(Path("cut").c_str()));
  EXPECT_FALSE(IsRunnableProgram(Path("text").c_str()));
  EXPECT_FALSE(IsRunnableProgram(Path("header-only").c_str()));
  EXPECT_FALSE(IsRunnableProgram(Path("missing").c_str()));
  EXPECT_FALSE(IsRunnableProgram(folder.c_str()));
}

TEST_F(ProcessStartTest, RefusesWhatCannotRunWithTheErrorNumber) {
  const std::string bytes = Read(ExecutablePath());
  // A complete program without an execute bit, so only its permissions can be the cause of the
  // refusal. The script below is the reverse: executable, but no program image.
  Write("plain", bytes, 0644);
  Write("script", "#!/bin/sh\n", 0755);
  int error = 0;
  EXPECT_FALSE(StartProcess(Path("missing").c_str(), " x", nullptr, &error));
  EXPECT_EQ(error, kStartFileNotFound);
  EXPECT_FALSE(StartProcess(Path("plain").c_str(), " x", nullptr, &error));
  EXPECT_EQ(error, kStartAccessDenied);
  EXPECT_FALSE(StartProcess(Path("script").c_str(), " x", nullptr, &error));
  EXPECT_EQ(error, kStartBadFormat);
}

TEST_F(ProcessStartTest, BlankFirstWordPassesEveryWordAndNoDescriptorIsInherited) {
  // The child is the system shell running a script file: it records its arguments and whether
  // descriptor 50, left open without close-on-exec here, reached it.
  Write("record.sh",
        "for a in \"$@\"; do echo \"[$a]\"; done > \"$0.out\"\n"
        "if [ -e /proc/$$/fd/50 ]; then echo inherited >> \"$0.out\"; fi\n"
        "pwd >> \"$0.out\"\n"
        "touch \"$0.out.done\"\n",
        0644);
  const int fd = open(Path("record.sh").c_str(), O_RDONLY);
  // dup2 gives the copy a fixed number that the script can look for under /proc.
  ASSERT_GE(dup2(fd, 50), 0);
  close(fd);
  // The leading blank makes the first word empty, so the shell finds the script in the second word
  // and "$@" holds just the two arguments after it.
  const std::string line = " " + Path("record.sh") + " -copynew \"two words\"";
  int error = 0;
  ASSERT_TRUE(StartProcess("/bin/sh", line.c_str(), folder.c_str(), &error)) << error;
  close(50);
  // No "inherited" line may appear, and the last line shows that the child ran in the folder
  // passed to StartProcess.
  EXPECT_EQ(AwaitFile("record.sh.out"), "[-copynew]\n[two words]\n" + folder + "\n");
  ReapStartedProcesses();
}

TEST(OpenUrl, OnlyWebAddressesWithoutBlanksOrControls) {
  EXPECT_TRUE(IsOpenableUrl("http://example.test/a?b=c"));
  EXPECT_TRUE(IsOpenableUrl("HTTPS://example.test/"));
  const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "--help",
                           "http://a b", "http://a\nb", "ftp://x", "httpx://y", ""};
  for (const char* url : refused) EXPECT_FALSE(IsOpenableUrl(url)) << url;
  EXPECT_FALSE(IsOpenableUrl(nullptr));
}

}  // namespace
}  // namespace platform
