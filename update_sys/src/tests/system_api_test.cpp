/*
 * Tests the calls that start programs, open addresses, keep registry strings and show or queue
 * messages. Programs are really started, mostly touch, and the files they make in a scratch folder
 * prove which arguments arrived. Failures that the code queues for the window land in
 * RecordingRequests, while boxes shown directly go to a MessageBoxRecorder made in the test.
 * Because started programs run on their own, tests poll for expected files through Appears and
 * check for absent ones afterwards.
 */
#include "system_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game_res_table.h"
#include "platform/desktop/message_box.h"
#include "tests/ka_scratch_folder.h"
#include "ui_requests.h"

namespace {

using platform::MessageAnswer;
using platform::MessageBoxRecorder;
using platform::MessageButtons;
using platform::MessageIcon;

constexpr const char* kTouch = "/usr/bin/touch";

// The window's error-box requests, recorded.
class RecordingRequests : public CUiRequests {
 public:
  struct Box {
    std::string text, caption;
    int type;
    bool quitAfter;
  };
  std::vector<Box> boxes;
  void RequestErrorBox(const std::string& text, const std::string& caption, int type, bool quitAfter) override {
    boxes.push_back(Box{text, caption, type, quitAfter});
  }
  // Quit requests are accepted but not recorded, so these tests cannot see them.
  void PostQuit() override {}
};

// Each test in a scratch folder of its own (also the registry's), with the window's requests
// recorded and an empty message table.
class SystemApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty table Lan answers the key itself, which is why the expected texts below are
    // message keys.
    ClearLanTable();
    SetUiRequests(&m_requests);
    // Points the registry at a file in the scratch folder, so values written by one test do not
    // reach the next.
    setenv("KA_REGISTRY_FILE", (std::filesystem::current_path() / "registry").c_str(), 1);
  }
  void TearDown() override {
    // The recorder is a member of the fixture, so its pointer must be withdrawn before the fixture
    // is destroyed.
    SetUiRequests(nullptr);
    unsetenv("KA_REGISTRY_FILE");
  }
  // Whether the started program made the file within a generous time (it runs on its own).
  static bool Appears(const std::filesystem::path& file) {
    // At most 500 waits of 10 ms, about five seconds; a file that is already there ends the loop
    // at once.
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(file);
  }

  ka_base::KaScratchFolder m_folder;
  RecordingRequests m_requests;
};

TEST_F(SystemApiTest, LanAnswersTheKeyWithoutATable) {
  EXPECT_STREQ(Lan("msg_error"), "msg_error");
  // A null key gives an empty string, not a null pointer.
  EXPECT_STREQ(Lan(nullptr), "");
}

TEST_F(SystemApiTest, ExecExStartsWithoutAShellAndKeepsEveryWordAnArgument) {
  // A shell would run two commands here and make "a", "b" and "$(id)" files of its output.
  ASSERT_TRUE(ExecEx(kTouch, "touch a;b \"with space\" $(id) `x`", ""));
  EXPECT_TRUE(Appears("a;b"));
  EXPECT_TRUE(Appears("with space"));
  EXPECT_TRUE(Appears("$(id)"));
  EXPECT_TRUE(Appears("`x`"));
  EXPECT_FALSE(std::filesystem::exists("a"));
  EXPECT_FALSE(std::filesystem::exists("b"));
  // No program: the line's first word is the program. A directory: the program runs there.
  std::filesystem::create_directory("sub");
  // The relative name "made" ends up in sub, which shows that the directory applies to the started
  // program.
  ASSERT_TRUE(ExecEx(nullptr, "/usr/bin/touch made", "sub"));
  EXPECT_TRUE(Appears("sub/made"));
  EXPECT_TRUE(m_requests.boxes.empty());
}

TEST_F(SystemApiTest, ExecExOfWrongOrAbsentArgumentsQueuesTheFailureAndAnswersFalse) {
  struct Case {
    const char* program;
    const char* line;
    const char* directory;
    const char* box;
  };
  // The number in the text tells the causes apart: 2 for a missing program and also for a missing
  // folder, 5 for a directory given as the program. Null and empty arguments give the same text.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "CreateProcess '' failed (2).\n"},
      {"", "", "", "CreateProcess '' failed (2).\n"},
      {"no_such_program", "x", nullptr, "CreateProcess 'no_such_program' failed (2).\n"},
      {kTouch, "touch x", "no_such_folder", "CreateProcess '/usr/bin/touch' failed (2).\n"},
      {"/etc", "x", nullptr, "CreateProcess '/etc' failed (5).\n"},
  };
  for (const Case& c : cases) EXPECT_FALSE(ExecEx(c.program, c.line, c.directory)) << c.box;
  // Asserted before the loop, which indexes the recorded boxes by case.
  ASSERT_EQ(m_requests.boxes.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(m_requests.boxes[i].text, cases[i].box);
    EXPECT_EQ(m_requests.boxes[i].caption, "msg_error");
    EXPECT_EQ(m_requests.boxes[i].type, CUiRequests::kInformation);
    EXPECT_FALSE(m_requests.boxes[i].quitAfter);
  }
  // The row with the missing folder must not fall back to running touch in the current one.
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(SystemApiTest, ACommandLineThatDoesNotFitTheBufferIsRefusedNotCut) {
  // Words of 200 characters; the last one makes the line exactly as long as asked.
  const auto line = [](size_t length, std::vector<std::string>& names) {
    std::string text = "touch";
    names.clear();
    while (text.size() < length) {
      const size_t room = length - text.size() - 1;
      // Each word repeats its own letter, so the names differ, and 200 characters stay below the
      // usual file name limit of 255.
      names.emplace_back(std::min<size_t>(room, 200), static_cast<char>('a' + names.size()));
      text += " " + names.back();
    }
    return text;
  };
  std::vector<std::string> names;
  // A line of kExecCommandLineRoom characters is one too long, while one character less is
  // accepted further down.
  ASSERT_FALSE(ExecEx(kTouch, line(kExecCommandLineRoom, names).c_str(), nullptr));
  ASSERT_EQ(m_requests.boxes.size(), 1u);
  EXPECT_EQ(m_requests.boxes[0].text, "CreateProcess '/usr/bin/touch' failed (87).\n");
  // Gives a program started by mistake time to make its files before their absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const std::string& name : names) EXPECT_FALSE(std::filesystem::exists(name));

  ASSERT_TRUE(ExecEx(kTouch, line(kExecCommandLineRoom - 1, names).c_str(), nullptr));
  for (const std::string& name : names) EXPECT_TRUE(Appears(name)) << name.size();
}

TEST_F(SystemApiTest, ShellExecuteStartsProgramsWithTheirParametersAndRefusesWhatItCannotOpen) {
  std::filesystem::create_directory("sub");
  // The third argument holds parameters alone, whereas the line passed to ExecEx begins with the
  // program's name. It is split by the same quoting: "x;y" stays one word and "z w" loses its
  // quotes.
  EXPECT_TRUE(ShellExecute("open", kTouch, "x;y \"z w\"", "sub", 1));
  EXPECT_TRUE(Appears("sub/x;y"));
  EXPECT_TRUE(Appears("sub/z w"));
  // touch without operands fails by itself, yet the answer is true: it reports the start, not the
  // program's result.
  EXPECT_TRUE(ShellExecute(nullptr, kTouch, nullptr, nullptr, 0));  // no parameters: nothing made

  EXPECT_FALSE(ShellExecute(nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(ShellExecute("open", "", "x", nullptr, 0));
  // A verb other than open is refused even for a program that exists.
  EXPECT_FALSE(ShellExecute("print", kTouch, "p", nullptr, 0));
  EXPECT_FALSE(ShellExecute("open", "no_such_document.txt", nullptr, nullptr, 0));
  EXPECT_FALSE(OpenUrl(nullptr, 1));
  // Only web addresses reach the opener: other schemes are no file either.
  EXPECT_FALSE(OpenUrl("javascript:alert(1)", 1));
  EXPECT_FALSE(OpenUrl("file:///etc/passwd", 1));
  EXPECT_FALSE(OpenUrl("-x http://a", 1));
  EXPECT_FALSE(std::filesystem::exists("p"));
  // Refusals here are told by the answer alone; ExecEx would also have queued a box.
  EXPECT_TRUE(m_requests.boxes.empty());
}

TEST_F(SystemApiTest, RegistryStringsRoundTripWithinTheBuffer) {
  EXPECT_STREQ(GetRegString("SOFTWARE\\Game", "Path"), "");
  ASSERT_TRUE(SetRegString("SOFTWARE\\Game", "Path", "a=b\nc"));
  // Key and value names are matched without regard to case, and "=" and a line break survive
  // storage.
  EXPECT_STREQ(GetRegString("software\\game", "PATH"), "a=b\nc");
  const std::string fits(kRegStringRoom - 1, 'f');
  // One character more than can be read back: the write succeeds, but reading gives an empty
  // string instead of a cut one.
  const std::string full(kRegStringRoom, 'g');
  ASSERT_TRUE(SetRegString("SOFTWARE\\Game", "Fits", fits.c_str()));
  ASSERT_TRUE(SetRegString("SOFTWARE\\Game", "Full", full.c_str()));
  EXPECT_EQ(GetRegString("SOFTWARE\\Game", "Fits"), fits);
  EXPECT_STREQ(GetRegString("SOFTWARE\\Game", "Full"), "");
  EXPECT_STREQ(GetRegString(nullptr, "Path"), "");
  EXPECT_FALSE(SetRegString(nullptr, "Path", "x"));
  EXPECT_FALSE(SetRegString("SOFTWARE\\Game", "Path", nullptr));
  // The write's real result: a registry under a plain file cannot be written.
  setenv("KA_REGISTRY_FILE", (std::filesystem::current_path() / "registry" / "inside").c_str(), 1);
  EXPECT_FALSE(SetRegString("SOFTWARE\\Game", "Path", "x"));
}

TEST_F(SystemApiTest, TheInstallPathGoesUnderTheLocalizedKey) {
  EXPECT_STREQ(InstallPathKey(), "SOFTWARE\\Corvel\\Mekt\\Settings\\local_language");
  ASSERT_TRUE(WriteInstallPathToReg());
  EXPECT_EQ(GetRegString("SOFTWARE\\Corvel\\Mekt\\Settings\\local_language", "InstallPath"),
            std::filesystem::current_path().string());

  // A current directory that is gone cannot be read: a box says so and nothing is written.
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  std::filesystem::remove(home / "gone");
  MessageBoxRecorder boxes;
  EXPECT_FALSE(WriteInstallPathToReg());
  // Returns before the assertions, so a failing ASSERT_EQ cannot leave the process in a removed
  // directory.
  std::filesystem::current_path(home);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "msg_dir_wrong");
  EXPECT_EQ(boxes.Boxes()[0].caption, "msg_error");
}

TEST_F(SystemApiTest, MessagesAnswerTheirButtons) {
  MessageBoxRecorder boxes;
  boxes.SetAnswer(MessageAnswer::kYes);
  EXPECT_FALSE(ShowMessage("caption", "plain", false));  // an OK box answers false whatever
  EXPECT_TRUE(ShowMessage("caption", "question", true));
  boxes.SetAnswer(MessageAnswer::kNo);
  EXPECT_FALSE(ShowMessage(nullptr, nullptr, true));
  // 0x24 asks for yes and no buttons, and the answer no comes back as 7.
  EXPECT_EQ(ShowErrorMsg("m", "c", 0x24), 7);
  boxes.SetAnswer(MessageAnswer::kOk);
  EXPECT_EQ(ShowErrorMsg(nullptr, nullptr, 0), 1);
  // 0x31 combines OK and cancel buttons (0x01) with the exclamation icon (0x30); an OK answer is
  // 1.
  EXPECT_EQ(ShowErrorMsg("m", "c", 0x31), 1);
  ASSERT_EQ(boxes.Boxes().size(), 6u);
  EXPECT_EQ(boxes.Boxes()[0].buttons, MessageButtons::kOk);
  EXPECT_EQ(boxes.Boxes()[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(boxes.Boxes()[1].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(boxes.Boxes()[1].icon, MessageIcon::kQuestion);
  EXPECT_EQ(boxes.Boxes()[1].text, "question");
  EXPECT_EQ(boxes.Boxes()[1].caption, "caption");
  EXPECT_EQ(boxes.Boxes()[3].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(boxes.Boxes()[4].icon, MessageIcon::kNone);
  EXPECT_EQ(boxes.Boxes()[5].buttons, MessageButtons::kOkCancel);
  EXPECT_EQ(boxes.Boxes()[5].icon, MessageIcon::kExclamation);
}

TEST_F(SystemApiTest, PostedErrorsKeepTheirKindAndFitTheirRoom) {
  PostErrorMsg("first", "caption", 0);
  // The number picks the kind: 0 queues an information box, 5 keeps the type, and -1 asks to quit
  // afterwards.
  PostErrorMsg("second", "caption", 5);
  PostErrorMsg(nullptr, nullptr, -1);
  const std::string longText(1500, 'x');
  PostErrorMsg(longText.c_str(), longText.c_str(), 0);
  ASSERT_EQ(m_requests.boxes.size(), 4u);
  EXPECT_EQ(m_requests.boxes[0].type, CUiRequests::kInformation);
  EXPECT_FALSE(m_requests.boxes[0].quitAfter);
  EXPECT_EQ(m_requests.boxes[1].text, "second");
  EXPECT_EQ(m_requests.boxes[1].type, CUiRequests::kKeepType);
  EXPECT_EQ(m_requests.boxes[2].text, "");
  EXPECT_TRUE(m_requests.boxes[2].quitAfter);
  // Text and caption are each cut to 1023 characters, unlike a command line, which is refused when
  // too long.
  EXPECT_EQ(m_requests.boxes[3].text.size(), 1023u);
  EXPECT_EQ(m_requests.boxes[3].caption.size(), 1023u);
  SetUiRequests(nullptr);
  PostErrorMsg("dropped", "without a window", 0);  // nothing to reach: nothing happens
  EXPECT_EQ(m_requests.boxes.size(), 4u);
}

}  // namespace
