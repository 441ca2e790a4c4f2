#include "update_api.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ka_base.h"
#include "platform/sleep.h"
#include "tests/ka_scratch_folder.h"
#include "ui_requests.h"
#include "update_status.h"

namespace {

// The window's side, recorded.
class RecordingUi : public CUiRequests {
 public:
  struct Box {
    std::string text, caption;
    int type;
    bool quitAfter;
  };
  std::vector<Box> boxes;
  int quits = 0;

  void RequestErrorBox(const std::string& text, const std::string& caption, int type, bool quitAfter) override {
    boxes.push_back(Box{text, caption, type, quitAfter});
  }
  void PostQuit() override { ++quits; }
};

class UpdateApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUiRequests(&ui);
    SetLogServer("");
    ParseStartParams("");
    record = std::filesystem::current_path() / "client.record";
    // Passed through the environment, which the started client inherits, so its command line stays
    // free for the test to check.
    setenv("RECORD_CLIENT_OUT", record.c_str(), 1);
  }
  void TearDown() override {
    // Drops the pointer to ui before the fixture that owns it goes away.
    SetUiRequests(nullptr);
    unsetenv("RECORD_CLIENT_OUT");
  }

  void InstallClient() {
    std::filesystem::copy_file(RECORD_CLIENT, "client.exe");
    chmod("client.exe", 0755);
  }
  // What the stand-in client recorded (it runs on its own; this waits for its file).
  std::vector<std::string> Recorded() {
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) platform::SleepMs(10);
    // The file exists before its last line is written, so a short extra wait lets the client
    // finish.
    platform::SleepMs(50);
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  ka_base::KaScratchFolder folder;
  RecordingUi ui;
  std::filesystem::path record;
};

TEST_F(UpdateApiTest, StartParametersComeFromSlashWords) {
  ParseStartParams("-nochecknew /user:abc /x /srv:1:2 plain");
  // Only the first colon turns into "=", so "/srv:1:2" keeps its second one. "/x" has no colon and
  // adds nothing, nor do words without a slash.
  EXPECT_STREQ(GetGameStartParams(), ";user=abc;srv=1:2");
  ParseStartParams("/k:" + std::string(506, 'v'));  // ";k=" and 506: 509 characters, kept
  EXPECT_EQ(std::string(GetGameStartParams()).size(), 509u);
  ParseStartParams("/k:" + std::string(507, 'v'));  // 510: the parameters stay as they were
  EXPECT_EQ(std::string(GetGameStartParams()).size(), 509u);
}

TEST_F(UpdateApiTest, TheClientsLineRefusesFieldsThatWouldAddKeys) {
  SetLogServer("10.1.1.1");
  ParseStartParams("/k:v");
  std::string line;
  ASSERT_TRUE(BuildGameCommandLine("N", "I", 7000, line));
  // The log server appears as "ra" ahead of the start parameters, whose leading ";" joins them to
  // the line.
  EXPECT_EQ(line, "ur;name=N;ip=I;port=7000;ra=10.1.1.1;k=v");
  // Unchecked, the name would bring a second "ip" key into the line, because ";" separates fields
  // and "=" ends a key.
  EXPECT_FALSE(BuildGameCommandLine("a;ip=evil", "I", 1, line));
  EXPECT_FALSE(BuildGameCommandLine("N", "x=y", 1, line));
  EXPECT_FALSE(BuildGameCommandLine("N\n", "I", 1, line));
  EXPECT_FALSE(BuildGameCommandLine(std::string(1000, 'n').c_str(), "I", 1, line));
  SetLogServer("r;a=b");
  // The stored log server is held to the same rule as the arguments.
  EXPECT_FALSE(BuildGameCommandLine("N", "I", 1, line));
}

TEST_F(UpdateApiTest, StartGameStartsTheClientWithOneArgumentAndQuits) {
  InstallClient();
  StartGame("s1", "10.0.0.2", 7000);
  EXPECT_EQ(ui.quits, 1);
  EXPECT_TRUE(ui.boxes.empty());
  const std::vector<std::string> lines = Recorded();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "arg 0 client.exe");
  EXPECT_EQ(lines[1], "arg 1 ur;name=s1;ip=10.0.0.2;port=7000");
  EXPECT_EQ(lines[2].rfind("cwd ", 0), 0u);
  for (const std::string& line : lines) {
    // Descriptors above the three standard ones must not leak from the launcher into the client.
    if (line.rfind("fd ", 0) == 0) EXPECT_LT(std::stoi(line.substr(3)), 3) << line;
  }
}

TEST_F(UpdateApiTest, WithoutTheClientABoxSaysSo) {
  StartGame("s1", "10.0.0.2", 7000);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "msg_file_not_find_1client.exemsg_file_not_find_2");
  EXPECT_EQ(ui.boxes[0].caption, "msg_error");
  EXPECT_EQ(ui.boxes[0].type, CUiRequests::kKeepType);
  EXPECT_TRUE(ui.boxes[0].quitAfter);
  // StartGame leaves quitting to the box's quitAfter flag here and posts no quit of its own.
  EXPECT_EQ(ui.quits, 0);
  StartGame_old("s1", "10.0.0.2", 7000);
  ASSERT_EQ(ui.boxes.size(), 2u);
  // StartGame_old reports the same missing file, but its box does not end the launcher.
  EXPECT_EQ(ui.boxes[1].type, CUiRequests::kInformation);
  EXPECT_FALSE(ui.boxes[1].quitAfter);
  // A client that is no program is refused with the system's number.
  std::ofstream("client.exe") << "#!/bin/sh\n";
  chmod("client.exe", 0755);
  StartGame("s1", "10.0.0.2", 7000);
  EXPECT_EQ(ui.quits, 1);
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[2].text, "CreateProcess failed (193).\n");
}

TEST_F(UpdateApiTest, NativeSlotsCallIntoAModule) {
  EXPECT_EQ(CallAPI2(), 0);
  // Without a loaded module no function can be found, and the slot stays empty.
  EXPECT_EQ(SetAPI2("getpid"), 0.0);
  EXPECT_EQ(UnloadDll(), 0);
  const double module = LoadDll("libc.so.6");
  ASSERT_NE(module, 0.0);
  // Addresses travel as doubles, which hold whole numbers exactly up to 2^53; a value above 2^32
  // shows that nothing was cut to 32 bits.
  EXPECT_GT(module, 4294967296.0);  // a full-width address
  ASSERT_NE(SetAPI2("getpid"), 0.0);
  EXPECT_EQ(CallAPI2(), static_cast<int32_t>(getpid()));
  EXPECT_EQ(SetAPI1("no_such_function"), 0.0);
  EXPECT_EQ(CallAPI1("x"), 0);
  EXPECT_EQ(UnloadDll(), 1);
  // Unloading must also empty the slot, or this call would jump into a module that is gone.
  EXPECT_EQ(CallAPI2(), 0);
}

TEST_F(UpdateApiTest, StatusIsReadUnderItsLock) {
  UpdateStatus().Set(4, std::string(300, 'u').c_str());
  EXPECT_EQ(GetUpdateStatus(), 4);
  // Of the 300 characters set, 255 are kept.
  EXPECT_EQ(std::string(GetUpdateInfo()), std::string(255, 'u'));
}

}  // namespace
