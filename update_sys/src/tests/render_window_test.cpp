// game.exe end to end on a virtual screen of its own (a nested xvfb-run): a game folder with a
// small skin archive, the window it opens, frames the script draws, input sent through XTest
// (xdotool) arriving as script events, and "WindowClose" ending the program with exit code 0.
// Screenshots of each state are saved in the folder the test runs from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/desktop/desktop.h"
#include "platform/desktop/screen_capture.h"
#include "render_fixture.h"

namespace {

constexpr const char* kChildVariable = "KA_RENDER_WINDOW_TEST_SCREEN";
constexpr uint32_t kRed = 0xD02020;
constexpr uint32_t kBlue = 0x2040D0;
// The default window, 640 x 480 centred on the 1024 x 768 screen.
constexpr int kLeft = 192, kTop = 144;

bool OnOwnScreen() { return std::getenv(kChildVariable) != nullptr; }

// Notes every event in "events.txt"; draws the skin image colour over the whole window; "A"
// turns it blue, Escape released closes the program; the top 30 rows are the caption.
constexpr const char* kScript = R"(
local function note(text)
  local f = io.open("events.txt", "a")
  f:write(text, "\n")
  f:close()
end
colour = "red.tga"
frames = 0
function OnStart() note("start") end
function OnRender()
  OnBeginRender()
  SetClip(0, 0, 640, 480)
  DrawImg(colour, 0, 0, 640, 480, 1)
  OnEndRender()
  frames = frames + 1
  if frames == 3 then note("rendered") end
  if colour == "blue.tga" and not blueNoted then blueNoted = true note("blue") end
end
function OnKeyDown(key) note("keydown " .. key) if key == 65 then colour = "blue.tga" end end
function OnKeyUp(key) note("keyup " .. key) if key == 27 then WindowClose() end end
function OnChar(c) note("char " .. c) end
function OnMouseLDown(x, y) note("ldown " .. x .. " " .. y) end
function OnMouseLUp(x, y) note("lup " .. x .. " " .. y) end
function OnMouseLDbClk(x, y) note("ldblclk " .. x .. " " .. y) end
function OnMouseWheel(delta, x, y) note("wheel " .. delta .. " " .. x .. " " .. y) end
-- The top 30 rows are the caption.
function OnHitCaption(x, y) if y < 30 then return 1 end return 0 end
function OnStop() note("stop") end
)";

TEST(RenderWindow, RunsOnAScreenOfItsOwn) {
  if (OnOwnScreen()) GTEST_SKIP() << "the child run";
  if (std::system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null") != 0) {
    GTEST_SKIP() << "no xvfb-run or xdotool";
  }
  const std::string command = std::string("env NO_AT_BRIDGE=1 ") + kChildVariable +
                              "=1 xvfb-run -a -s '-screen 0 1024x768x24' /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter='RenderWindowScreen.*'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

class RenderWindowScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnOwnScreen()) GTEST_SKIP() << "runs on its own screen only";
    ASSERT_TRUE(platform::OpenDesktop());
  }

  static void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  static std::string Events() {
    std::ifstream in("events.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits up to 20 s for done.
  template <typename Done>
  static bool WaitFor(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  static bool Seen(const std::string& line) { return Events().find(line + "\n") != std::string::npos; }
  static uint32_t Pixel(int x, int y) {
    uint32_t rgb = 0;
    EXPECT_TRUE(platform::ReadScreenPixel(x, y, rgb));
    return rgb;
  }
  void Shot(const char* name) { EXPECT_TRUE(platform::SaveScreenPng((shots / name).c_str())); }

  std::filesystem::path shots = std::filesystem::current_path();
};

TEST_F(RenderWindowScreen, TheSkinOpensDrawsHearsInputAndCloses) {
  ka_base::KaScratchFolder game;
  ASSERT_TRUE(ka_base::WriteZip("ucfile.kap", {{"message.csv", "STRID,LAN\nmsg_error,Error\n"},
                                               {"render.lua", kScript},
                                               {"img/red.tga", Tga(4, 4, kRed)},
                                               {"img/blue.tga", Tga(4, 4, kBlue)}}));
  // A copy under a name of its own: the instance lock is named after the executable's file name,
  // and other tests run game.exe at the same time.
  std::filesystem::copy_file(GAME_EXE, "skin_game.exe");
  Run("(./skin_game.exe > out.txt 2> err.txt; echo $? > exit_code.txt) &");

  ASSERT_TRUE(WaitFor([] { return Seen("rendered"); }))
      << Events() << ka_base::KaScratchFolder::Read("err.txt");
  Run("timeout 20 xdotool search --sync --name '^Update client$' > window_id.txt");
  std::ifstream idFile("window_id.txt");
  std::string id;
  idFile >> id;
  Run("xdotool windowfocus --sync " + id);
  EXPECT_EQ(Events().rfind("start\n", 0), 0u) << Events();  // OnStart before the first frame
  // The default window, centred, shows the script's red frame; the screen around it stays black.
  EXPECT_EQ(Pixel(kLeft + 320, kTop + 240), kRed);
  EXPECT_EQ(Pixel(kLeft + 2, kTop + 2), kRed);
  EXPECT_EQ(Pixel(kLeft - 2, kTop - 2), 0u);
  EXPECT_EQ(Pixel(kLeft + 640, kTop + 480), 0u);
  Shot("render_window_open.png");

  // A click and a key reach the script as its events; the key makes the next frames blue.
  Run("xdotool mousemove " + std::to_string(kLeft + 100) + " " + std::to_string(kTop + 50) + " click 1");
  ASSERT_TRUE(WaitFor([] { return Seen("lup 100 50"); })) << Events();
  EXPECT_TRUE(Seen("ldown 100 50")) << Events();
  Run("xdotool key a");
  ASSERT_TRUE(WaitFor([] { return Seen("blue"); })) << Events();
  EXPECT_TRUE(Seen("keydown 65")) << Events();
  EXPECT_TRUE(Seen("char 97")) << Events();
  EXPECT_TRUE(WaitFor([&] { return Pixel(kLeft + 320, kTop + 240) == kBlue; }));
  Shot("render_window_input.png");

  // A double click arrives as press, release, double click, release; the wheel with its screen
  // point.
  Run("xdotool mousemove " + std::to_string(kLeft + 200) + " " + std::to_string(kTop + 60) +
      " click --repeat 2 --delay 80 1 sleep 0.7 click 5");
  ASSERT_TRUE(WaitFor([] { return Seen("wheel -120 392 204"); })) << Events();
  const std::string clicks = Events().substr(Events().find("ldown 200 60"));
  EXPECT_EQ(clicks.substr(0, clicks.find("wheel")), "ldown 200 60\nlup 200 60\nldblclk 200 60\nlup 200 60\n");

  // A press on the caption moves the window and reaches the script as no press.
  const size_t before = Events().size();
  Run("xdotool mousemove " + std::to_string(kLeft + 300) + " " + std::to_string(kTop + 10) +
      " mousedown 1 sleep 0.1 mousemove_relative 40 30 sleep 0.1 mousemove_relative 40 30 sleep 0.1 mouseup "
      "1");
  EXPECT_TRUE(WaitFor(
      [&] { return Pixel(kLeft + 80 + 1, kTop + 60 + 1) == kBlue && Pixel(kLeft + 40, kTop + 40) == 0; }));
  EXPECT_EQ(Events().find("ldown", before), std::string::npos) << Events();
  Shot("render_window_moved.png");

  // Escape: "WindowClose" ends the update thread, the loop and the program, with exit code 0.
  Run("xdotool key Escape");
  ASSERT_TRUE(WaitFor([] {
    return std::filesystem::exists("exit_code.txt") &&
           !ka_base::KaScratchFolder::Read("exit_code.txt").empty();
  }));
  EXPECT_EQ(ka_base::KaScratchFolder::Read("exit_code.txt"), "0\n")
      << ka_base::KaScratchFolder::Read("err.txt");
  const std::string events = Events();
  EXPECT_NE(events.find("keyup 27\n"), std::string::npos) << events;
  EXPECT_EQ(events.substr(events.size() - 5), "stop\n") << events;  // OnStop last, after the loop
  EXPECT_TRUE(WaitFor([] { return Pixel(kLeft + 320, kTop + 240) == 0; }));
  Shot("render_window_closed.png");
}

}  // namespace
