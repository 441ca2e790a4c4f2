// The hand-over between launcher processes, run for real: copies of the built game.exe in a
// scratch game folder, each started as the game client would start it.
#include "self_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/temp_dir.h"

namespace {

class SelfUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = platform::MakeTempDirectory("self_update_");
    runtime = platform::MakeTempDirectory("self_update_lock_");
    ASSERT_FALSE(folder.empty());
    ASSERT_FALSE(runtime.empty());
    launcher = Read(GAME_EXE);
    ASSERT_FALSE(launcher.empty());
    Write("game.exe", launcher, 0755);
  }
  void TearDown() override {
    platform::RemoveTree(folder);
    platform::RemoveTree(runtime);
  }

  std::string Path(const char* name) const { return folder + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const char* name, const std::string& bytes, mode_t mode) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    chmod(Path(name).c_str(), mode);
  }
  bool Exists(const char* name) const { return std::filesystem::exists(Path(name)); }

  // Runs "./game.exe <arguments>" in the folder without a display (boxes then go to the error
  // stream) and answers what every launcher of the chain wrote: the read ends once the last
  // process that holds the output has ended.
  std::string RunLauncher(const char* arguments) const {
    const std::string command = "cd '" + folder + "' && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR='" +
                                runtime + "' ./game.exe " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    pclose(pipe);
    return output;
  }

  std::string folder;
  std::string runtime;
  std::string launcher;
};

constexpr const char* kNormalEnd = "msg_error: msg_ole_init_failed\n";

TEST_F(SelfUpdateTest, ThreeProcessesPutTheNewLauncherInPlace) {
  const std::string newLauncher = launcher + "-- a newer build --";
  Write("game_new.tmp", newLauncher, 0755);
  // Only the last of the three launchers gets as far as the desktop.
  EXPECT_EQ(RunLauncher(""), kNormalEnd);
  EXPECT_EQ(Read(Path("game.exe")), newLauncher);
  struct stat status;
  ASSERT_EQ(stat(Path("game.exe").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0111, 0111u);
  EXPECT_FALSE(Exists("game_new.tmp"));
  EXPECT_FALSE(Exists("game_new.exe"));
}

TEST_F(SelfUpdateTest, ANewLauncherThatCannotRunIsSetAsideOnce) {
  struct Case {
    std::string bytes;
    mode_t mode;
    const char* printed;
  };
  const Case cases[] = {
      {"not a program", 0755, "CreateProcess failed (193).\n"},
      {launcher.substr(0, 8192), 0755, "CreateProcess failed (193).\n"},
      {launcher, 0644, "CreateProcess failed (5).\n"},
  };
  for (const Case& c : cases) {
    Write("game_new.tmp", c.bytes, c.mode);
    EXPECT_EQ(RunLauncher(""), std::string(c.printed) + kNormalEnd);
    EXPECT_FALSE(Exists("game_new.tmp"));
    EXPECT_EQ(Read(Path(kRefusedNewExecutable)), c.bytes);
    EXPECT_EQ(RunLauncher(""), kNormalEnd);
    EXPECT_EQ(Read(Path("game.exe")), launcher);
  }
}

TEST_F(SelfUpdateTest, CopyNewWithoutANewFileShowsTheSystemsReason) {
  EXPECT_EQ(RunLauncher("-copynew"), "Error: No such file or directory\n");
  EXPECT_EQ(Read(Path("game.exe")), launcher);
}

TEST_F(SelfUpdateTest, NoCheckNewRemovesTheTemporaryNamesAndStartsNormally) {
  Write("game_new.tmp", launcher + "x", 0755);
  Write("game_new.exe", launcher + "y", 0444);
  EXPECT_EQ(RunLauncher("-nochecknew"), kNormalEnd);
  EXPECT_FALSE(Exists("game_new.tmp"));
  EXPECT_FALSE(Exists("game_new.exe"));
  EXPECT_EQ(Read(Path("game.exe")), launcher);
}

TEST_F(SelfUpdateTest, AReportLineComesFirstAndAMalformedOneEndsSilently) {
  Write("game_new.tmp", launcher + "x", 0755);
  EXPECT_EQ(RunLauncher("'-rp:host:80:\"no-closing-quote'"), "");
  EXPECT_EQ(RunLauncher("'-rp:host:80:\"f\"d:v:a:m'"), "");
  EXPECT_TRUE(Exists("game_new.tmp"));
  // A start parameter that merely holds the text is no report line.
  EXPECT_EQ(RunLauncher("-nochecknew /x-rp:host"), kNormalEnd);
}

}  // namespace
