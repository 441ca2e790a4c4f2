// The GTK window on a virtual screen of its own (a nested xvfb-run), driven by XTest input
// through xdotool, so that no other test's window stands in the way of the pointer.
#include <gtest/gtest.h>
// After GoogleTest: the X11 headers define macros (None, Bool) that its templates use as names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/desktop/key_codes.h"
#include "platform/desktop/window.h"

namespace platform {
namespace {

// Set only for the child run; its presence, whatever the value, tells the two runs apart.
constexpr const char* kChildVariable = "KA_GTK_WINDOW_TEST_SCREEN";
// The top byte is 0, so the value compares directly with the 0xRRGGBB that ScreenPixel answers.
constexpr uint32_t kSkin = 0x00336699;

bool OnOwnScreen() { return std::getenv(kChildVariable) != nullptr; }

// Starts this same test program again under xvfb-run, limited to the GtkWindowScreen tests. The
// filter leaves this test out of the child run, and the skip below also stops it from starting
// further children.
TEST(GtkWindow, RunsOnAScreenOfItsOwn) {
  if (OnOwnScreen()) GTEST_SKIP() << "the child run";
  if (std::system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null") != 0) {
    GTEST_SKIP() << "no xvfb-run or xdotool";
  }
  // Without the accessibility bridge: it keeps a D-Bus connection's buffers until exit.
  const std::string command = std::string("env NO_AT_BRIDGE=1 ") + kChildVariable +
                              "=1 xvfb-run -a -s '-screen 0 800x600x24' /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter='GtkWindowScreen.*'";
  // The path names this process by its number, because /proc/self would mean whichever process
  // resolves it. This process waits in system, so the path stays valid; a failing test in the
  // child makes the result nonzero.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// Paints the skin colour and calls the top 20 rows caption.
class Handler : public WindowHandler {
 public:
  // The size put must match both the pixels vector and the 200 x 150 window made in SetUp.
  void OnPaint(PaintTarget& target) override {
    ++paints;
    target.PutPixels(pixels.data(), 200, 150);
  }
  // y counts from the window's top: row 19 is caption, row 20 is not.
  bool OnHitCaption(int, int y) override { return y < 20; }
  std::vector<uint32_t> pixels = std::vector<uint32_t>(200 * 150, kSkin);
  int paints = 0;
};

// Gives each test a fresh, focused window at 100, 80 and an emptied message queue. Tests send
// input with Run, which waits for xdotool to end, then pump with Collect or PumpUntil, since the
// events still have to travel through the X server to the queue.
class GtkWindowScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves out the test body, but TearDown still runs, with system still null.
    if (!OnOwnScreen()) GTEST_SKIP() << "runs on its own screen only";
    system = GetDesktopWindowSystem();
    ASSERT_NE(system, nullptr);
    WindowSpec spec;
    spec.title = "Update client";
    spec.geometry = {100, 80, 200, 150};
    // A hole at 150..190 x 100..140.
    spec.shape = {{0, 0, 200, 100}, {0, 100, 150, 140}, {190, 100, 200, 140}, {0, 140, 200, 150}};
    window = system->CreateWindow(spec, handler);
    ASSERT_NE(window, nullptr);
    window->Show();
    // Waiting for the first paint ensures that the widget has its GdkWindow, whose X id is needed
    // next.
    PumpUntil([&] { return handler.paints > 0; });
    const ::Window id = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window->NativeWindow())));
    // Keys sent by xdotool go to the window with the input focus, so the key tests depend on this
    // step.
    Run("xdotool windowfocus --sync " + std::to_string(id));
    // Messages caused by showing and focusing the window must not be counted by the test.
    Drain();
  }
  void TearDown() override {
    window.reset();
    if (system != nullptr) system->Pump();
  }

  // A failed ASSERT returns from Run only; the calling test goes on.
  static void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

  // Gives up after five seconds without reporting it, so callers check the outcome themselves. A
  // condition that already holds returns without pumping.
  template <typename Done>
  void PumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) {
      system->Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Pumps until count messages arrived (or a while passed) and answers what came.
  std::vector<WindowMessage> Collect(size_t count) {
    std::vector<WindowMessage> messages;
    // The condition does the collecting, so it empties the queue on each round. Moves are dropped
    // because their number is not predictable. The result may hold more than count messages when
    // several arrive together.
    PumpUntil([&] {
      WindowMessage message;
      while (system->Messages().Take(message)) {
        if (message.kind != WindowMessageKind::kMouseMove) messages.push_back(message);
      }
      return messages.size() >= count;
    });
    return messages;
  }
  // The condition never holds, so this pumps for the full 200 ms and then discards whatever was
  // queued, of whatever kind.
  void Drain() {
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    WindowMessage message;
    while (system->Messages().Take(message)) {
    }
  }
  template <typename Done>
  void PumpUntil(Done done, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!done() && std::chrono::steady_clock::now() < end) {
      system->Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  static std::vector<WindowMessageKind> Kinds(const std::vector<WindowMessage>& messages) {
    std::vector<WindowMessageKind> kinds;
    for (const WindowMessage& message : messages) kinds.push_back(message.kind);
    return kinds;
  }

  WindowSystem* system = nullptr;
  Handler handler;
  std::unique_ptr<DesktopWindow> window;
};

// Rows of a pixbuf may be padded, so y steps by the rowstride and not by width times channels. x
// and y must lie inside the shot.
uint32_t ScreenPixel(GdkPixbuf* shot, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

TEST_F(GtkWindowScreen, ShowsTheBackBufferInItsShape) {
  EXPECT_EQ(window->GetGeometry(), (WindowGeometry{100, 80, 200, 150}));
  int width = 0, height = 0;
  ASSERT_TRUE(system->GetScreenSize(width, height));
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, 800, 600);
  ASSERT_NE(shot, nullptr);
  gdk_pixbuf_save(shot, "gtk_window_shaped.png", "png", nullptr, nullptr);
  // In window coordinates the three points are 10, 10, then 199, 149 (the last pixel of the
  // frame), then 170, 120 inside the hole.
  EXPECT_EQ(ScreenPixel(shot, 110, 90), kSkin);
  EXPECT_EQ(ScreenPixel(shot, 299, 229), kSkin);
  EXPECT_NE(ScreenPixel(shot, 100 + 170, 80 + 120), kSkin);  // the hole shows the screen below
  g_object_unref(shot);
}

TEST_F(GtkWindowScreen, MouseButtonsDoubleClicksAndTheWheel) {
  // The window stands at 100, 80, so this is 30, 70 in it: below the 20 caption rows and outside
  // the hole.
  Run("xdotool mousemove 130 150");
  std::vector<WindowMessage> moves;
  PumpUntil([&] {
    WindowMessage message;
    while (system->Messages().Take(message)) moves.push_back(message);
    return !moves.empty();
  });
  ASSERT_FALSE(moves.empty());
  // Only the last move is checked, as earlier ones may have been queued on the way.
  EXPECT_EQ(moves.back().kind, WindowMessageKind::kMouseMove);
  EXPECT_EQ(moves.back().x, 30);
  EXPECT_EQ(moves.back().y, 70);

  // Two clicks 60 ms apart: the second press is expected as a double click in place of another
  // button down, so four messages in all.
  Run("xdotool click --repeat 2 --delay 60 1");
  const auto clicks = Collect(4);
  EXPECT_EQ(Kinds(clicks), (std::vector<WindowMessageKind>{WindowMessageKind::kLButtonDown,
                                                           WindowMessageKind::kLButtonUp,
                                                           WindowMessageKind::kLButtonDblClk,
                                                           WindowMessageKind::kLButtonUp}));
  ASSERT_EQ(clicks.size(), 4u);
  EXPECT_EQ(clicks[2].x, 30);
  EXPECT_EQ(clicks[2].y, 70);

  Run("xdotool sleep 0.6 click 3");  // past the double-click time: a plain press
  EXPECT_EQ(Kinds(Collect(2)),
            (std::vector<WindowMessageKind>{WindowMessageKind::kRButtonDown, WindowMessageKind::kRButtonUp}));

  // X reports the wheel as buttons 4 (up) and 5 (down), expected here as +120 and -120.
  Run("xdotool click 4 click 5");
  const auto wheel = Collect(2);
  ASSERT_EQ(wheel.size(), 2u);
  EXPECT_EQ(wheel[0].kind, WindowMessageKind::kMouseWheel);
  EXPECT_EQ(wheel[0].value, 120);
  EXPECT_EQ(wheel[1].value, -120);
  EXPECT_EQ(wheel[0].x, 130);  // screen coordinates
  EXPECT_EQ(wheel[0].y, 150);
}

TEST_F(GtkWindowScreen, KeysCharactersAndSystemKeys) {
  // Nine messages are expected: three for a, five for shift+1 and one for the release of x. F10,
  // Alt and the press of x add none. For shift+1 the key stays 0x31 while the character is '!'.
  Run("xdotool mousemove 150 150 key a shift+1 F10 alt+x");
  // xdotool lets go of the modifiers first, so the releases of "1" and "x" come without them.
  const auto keys = Collect(9);
  std::vector<std::pair<WindowMessageKind, int>> seen;
  for (const WindowMessage& message : keys) seen.emplace_back(message.kind, message.value);
  EXPECT_EQ(seen, (std::vector<std::pair<WindowMessageKind, int>>{
                      {WindowMessageKind::kKeyDown, 0x41},
                      {WindowMessageKind::kChar, 'a'},
                      {WindowMessageKind::kKeyUp, 0x41},
                      {WindowMessageKind::kKeyDown, kVkShift},
                      {WindowMessageKind::kKeyDown, 0x31},
                      {WindowMessageKind::kChar, '!'},
                      {WindowMessageKind::kKeyUp, kVkShift},
                      {WindowMessageKind::kKeyUp, 0x31},
                      {WindowMessageKind::kKeyUp, 0x58},
                  }));
  // Alt+slash is expected as the About command and Alt+F4 as a close request; neither press shows
  // up as a key down, but both releases do.
  Run("xdotool key alt+slash alt+F4");
  const auto system_keys = Collect(4);
  std::vector<std::pair<WindowMessageKind, int>> seenSystem;
  for (const WindowMessage& message : system_keys) seenSystem.emplace_back(message.kind, message.value);
  EXPECT_EQ(seenSystem, (std::vector<std::pair<WindowMessageKind, int>>{{WindowMessageKind::kCommand, kAboutCommand},
                                                                       {WindowMessageKind::kKeyUp, 0xBF},
                                                                       {WindowMessageKind::kClose, 0},
                                                                       {WindowMessageKind::kKeyUp, kVkF4}}));
}

TEST_F(GtkWindowScreen, KeysHeldAreKnown) {
  // Press and release are separate xdotool runs, so the held state can be seen in between.
  Run("xdotool mousemove 150 150 keydown shift");
  PumpUntil([&] { return system->IsKeyDown(kVkShift); });
  EXPECT_TRUE(system->IsKeyDown(kVkShift));
  Run("xdotool keyup shift");
  PumpUntil([&] { return !system->IsKeyDown(kVkShift); });
  EXPECT_FALSE(system->IsKeyDown(kVkShift));
}

TEST_F(GtkWindowScreen, ACaptionPressMovesTheWindowAndIsNotReported) {
  // The press at 150, 90 is row 10 of the window, so it is caption. The pointer then travels 100
  // right and 100 down, which takes the window from 100, 80 to 200, 180.
  Run("xdotool mousemove 150 90 mousedown 1 sleep 0.1 mousemove 200 140 sleep 0.1 mousemove 250 190 sleep 0.1 "
      "mouseup 1");
  int x = 0, y = 0;
  // x and y are read anew each round, so on a timeout the checks below show the last position
  // seen.
  PumpUntil([&] {
    gtk_window_get_position(GTK_WINDOW(window->NativeWindow()), &x, &y);
    return x == 200 && y == 180;
  });
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 180);
  Drain();
  // No button message reached the queue (Drain took only moves); a later press is reported.
  Run("xdotool mousemove 250 260 click 1");
  // With the window now at 200, 180, the click lands at 50, 80 in it, below the caption.
  EXPECT_EQ(Kinds(Collect(2)),
            (std::vector<WindowMessageKind>{WindowMessageKind::kLButtonDown, WindowMessageKind::kLButtonUp}));
}

}  // namespace
}  // namespace platform
