/*
 * Runs the main window, its message loop and the launcher sequence on a headless window system,
 * with a clock moved by hand. Tests queue messages or make requests, run the loop, and compare the
 * calls that a recording renderer noted. A hook run on each pump advances the clock, ends the fake
 * worker or posts the quit, so nothing waits for real time. The loop returns only on a quit, so
 * each run needs something that leads to one: a posted quit, a closed window, an error box that
 * asks for it, or a worker that ends.
 */
#include "main_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop/headless_window.h"
#include "platform/desktop/message_box.h"

using platform::WindowMessage;
using platform::WindowMessageKind;

namespace {

// A renderer that records what it was asked.
class RecordingRenderer : public CMainWndClient {
 public:
  // The comma operator notes the call first and then returns the flag, so a failing step still
  // appears in calls.
  bool Init() override { return Note("Init"), initOk; }
  bool StartUp() override { return Note("StartUp"), startUpOk; }
  // Tied to startUpOk, so a test can clear that flag to keep the loop from drawing frames. The
  // query is not noted in calls.
  bool HasDefaultImage() override { return startUpOk; }
  void OnFirstRender() override { Note("OnFirstRender"); }
  // Frames are counted instead of noted, so the expected call lists do not depend on how many were
  // drawn. The count rises before the hook runs, so the hook sees the number of the current frame.
  bool Render() override {
    ++frames;
    if (onRender) onRender();
    return true;
  }
  void Shutdown() override { Note("Shutdown"); }
  void PresentToWindow(platform::PaintTarget& target) override { target.PutPixels(&pixel, 1, 1); }
  void OnMouseMove(int x, int y) override { Note("OnMouseMove " + Pair(x, y)); }
  void OnMouseWheel(int delta, int x, int y) override { Note("OnMouseWheel " + std::to_string(delta) + " " + Pair(x, y)); }
  void OnMouseLDown(int x, int y) override { Note("OnMouseLDown " + Pair(x, y)); }
  void OnMouseLUp(int x, int y) override { Note("OnMouseLUp " + Pair(x, y)); }
  void OnMouseLDbClk(int x, int y) override { Note("OnMouseLDbClk " + Pair(x, y)); }
  void OnMouseRDown(int x, int y) override { Note("OnMouseRDown " + Pair(x, y)); }
  void OnMouseRUp(int x, int y) override { Note("OnMouseRUp " + Pair(x, y)); }
  void OnMouseRDbClk(int x, int y) override { Note("OnMouseRDbClk " + Pair(x, y)); }
  void OnKeyDown(int key) override { Note("OnKeyDown " + std::to_string(key)); }
  void OnKeyUp(int key) override { Note("OnKeyUp " + std::to_string(key)); }
  void OnChar(int character) override { Note("OnChar " + std::to_string(character)); }
  // The top ten rows act as the caption: y = 9 is inside, y = 10 is not.
  bool OnHitCaption(int, int y) override { return y < 10; }
  void OnConfigChanged() override { Note("OnConfigChanged"); }

  static std::string Pair(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  void Note(const std::string& call) { calls.push_back(call); }

  std::vector<std::string> calls;
  std::function<void()> onRender;
  bool initOk = true;
  bool startUpOk = true;
  int frames = 0;
  uint32_t pixel = 0x00123456;
};

// An update worker that runs until it is stopped with close, or until the test ends it.
class FakeWorker : public CUpdateWorker {
 public:
  bool Start() override {
    ++starts;
    running = startOk;
    return startOk;
  }
  bool IsRunning() override { return running; }
  // Every request is counted, but the worker ends only on one with close set, once stopsToEnd
  // requests have been made. With stopsToEnd = 3 the first two leave it running.
  void PostStop(bool close) override {
    ++stops;
    if (close && stops >= stopsToEnd) running = false;
  }
  void Join() override { ++joins; }

  bool startOk = true;
  bool running = false;
  int starts = 0, stops = 0, joins = 0;
  int stopsToEnd = 1;  // a busy worker takes several polls to see the stop
};

// The test clock: advanced by hand.
std::atomic<uint32_t> now{0};
// The value it reads is shared by all tests in this file, so SetUp puts it back to 0.
uint32_t TestMillis() { return now; }

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    now = 0;
    platform::TestClock clock{&TestMillis, nullptr};
    platform::SetTestClock(&clock);
    window.Attach(&system, &renderer);
  }
  void TearDown() override { platform::SetTestClock(nullptr); }

  // Only queues the message; nothing reaches the renderer until RunLoop takes it.
  void Post(WindowMessageKind kind, int x, int y, int value) {
    WindowMessage message;
    message.kind = kind;
    message.x = x;
    message.y = y;
    message.value = value;
    system.Messages().Post(message);
  }
  bool CreateWindow() { return window.Create({0, 0, 640, 480}, {}); }

  platform::HeadlessWindowSystem system;
  RecordingRenderer renderer;
  CMainWindow window;
};

TEST_F(MainWindowTest, MessagesReachTheRendererAsItsEvents) {
  ASSERT_TRUE(CreateWindow());
  Post(WindowMessageKind::kMouseMove, -3, 7, 0);
  Post(WindowMessageKind::kMouseWheel, 500, 600, -120);
  Post(WindowMessageKind::kLButtonDown, 1, 2, 0);
  Post(WindowMessageKind::kLButtonUp, 1, 2, 0);
  Post(WindowMessageKind::kLButtonDblClk, 1, 2, 0);
  Post(WindowMessageKind::kRButtonDown, 3, 4, 0);
  Post(WindowMessageKind::kRButtonUp, 3, 4, 0);
  Post(WindowMessageKind::kRButtonDblClk, 3, 4, 0);
  Post(WindowMessageKind::kKeyDown, 0, 0, 0x41);
  Post(WindowMessageKind::kChar, 0, 0, 0xB4);
  Post(WindowMessageKind::kKeyUp, 0, 0, 0x41);
  // The quit stands behind the other messages, so all of them are delivered first, and its value 5
  // becomes the result of RunLoop.
  system.Messages().PostQuit(5);
  renderer.startUpOk = false;  // no frames in between
  window.GetWindow();
  EXPECT_EQ(window.RunLoop(nullptr), 5);
  const std::vector<std::string> expected = {
      "OnMouseMove -3,7",  "OnMouseWheel -120 500,600", "OnMouseLDown 1,2", "OnMouseLUp 1,2",
      "OnMouseLDbClk 1,2", "OnMouseRDown 3,4",          "OnMouseRUp 3,4",   "OnMouseRDbClk 3,4",
      "OnKeyDown 65",      "OnChar 180",                "OnKeyUp 65"};
  // Coordinates keep their sign, and the character 0xB4 arrives as 180, not as a negative number.
  EXPECT_EQ(renderer.calls, expected);
}

TEST_F(MainWindowTest, PaintsAndHitTestsAreAnsweredByTheRenderer) {
  ASSERT_TRUE(CreateWindow());
  auto* headless = system.Windows().at(0);
  EXPECT_EQ(headless->Title(), "Update client");
  EXPECT_EQ(headless->Paint(), std::vector<uint32_t>{0x00123456});
  EXPECT_TRUE(headless->HitCaption(100, 9));
  EXPECT_FALSE(headless->HitCaption(100, 10));
}

// No quit is posted here: destroying the window is what ends the loop. The second pass creates a
// window again with the same object, so its state must allow that after a close.
TEST_F(MainWindowTest, CloseAndTheExitCommandDestroyTheWindowAndEndTheLoop) {
  for (const WindowMessage& close :
       {WindowMessage{WindowMessageKind::kClose}, WindowMessage{WindowMessageKind::kCommand, 0, 0, platform::kExitCommand}}) {
    ASSERT_TRUE(CreateWindow());
    system.Messages().Post(close);
    EXPECT_EQ(window.RunLoop(nullptr), 0);
    EXPECT_EQ(window.GetWindow(), nullptr);  // the handle is cleared with the window
    EXPECT_TRUE(system.Windows().empty());
  }
}

TEST_F(MainWindowTest, TheAboutCommandShowsTheDialog) {
  ASSERT_TRUE(CreateWindow());
  Post(WindowMessageKind::kCommand, 0, 0, platform::kAboutCommand);
  Post(WindowMessageKind::kCommand, 0, 0, 999);  // unknown commands do nothing
  system.Messages().PostQuit(0);
  window.RunLoop(nullptr);
  ASSERT_EQ(system.Abouts().size(), 1u);
  EXPECT_EQ(system.Abouts()[0].caption, "关于");
  EXPECT_EQ(system.Abouts()[0].lines.at(0), "更新客户端 1.2 版");
  EXPECT_EQ(system.Abouts()[0].button, "确定");
  // The quit came from the test and not from closing, so the window still exists after the loop.
  EXPECT_NE(window.GetWindow(), nullptr);
}

TEST_F(MainWindowTest, TwoErrorBoxRequestsShowOneBoxWithTheSecondText) {
  platform::MessageBoxRecorder boxes;
  ASSERT_TRUE(CreateWindow());
  // Both requests are made before the loop runs, so they merge into one box. The second replaces
  // the text, keeps the icon of the first through kKeepType, and its last argument makes the box
  // end the loop.
  window.RequestErrorBox("first", "msg_error", CUiRequests::kInformation, false);
  window.RequestErrorBox("second", "msg_error", CUiRequests::kKeepType, true);
  Post(WindowMessageKind::kKeyDown, 0, 0, 1);  // would run after the quit the box asks for
  EXPECT_EQ(window.RunLoop(nullptr), 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "second");
  EXPECT_EQ(boxes.Boxes()[0].icon, platform::MessageIcon::kInformation);
  EXPECT_EQ(renderer.calls, std::vector<std::string>{"OnKeyDown 1"});  // posted before the quit
}

TEST_F(MainWindowTest, ErrorBoxTextsAreCappedAndTypesKept) {
  platform::MessageBoxRecorder boxes;
  // No window is created in this test, so the requests and the loop have to work without one.
  window.RequestErrorBox(std::string(2000, 'x'), std::string(1023, 'c') + "d", CMainWindow::kBoxExclamation, false);
  window.RequestErrorBox("again", "c", CUiRequests::kKeepType, true);
  EXPECT_EQ(window.RunLoop(nullptr), 0);
  window.RequestErrorBox("third", "c", CUiRequests::kKeepType, true);
  // The message is put together by hand with an outdated serial. It must not bring up a box of its
  // own, which is why the total stays at two.
  system.Messages().Post({WindowMessageKind::kUser, 0, 0, 1, CMainWindow::kErrorBoxMessage, 1});  // an old serial
  EXPECT_EQ(window.RunLoop(nullptr), 0);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, "again");
  EXPECT_EQ(boxes.Boxes()[0].icon, platform::MessageIcon::kExclamation);
  EXPECT_EQ(boxes.Boxes()[1].text, "third");

  // The long text at the start was replaced before it could be shown, so it is requested again
  // alone. The text is cut to kBoxTextLimit, and the caption of 1024 characters loses its last
  // one, the "d".
  window.RequestErrorBox(std::string(2000, 'x'), std::string(1023, 'c') + "d", CUiRequests::kKeepType, true);
  EXPECT_EQ(window.RunLoop(nullptr), 0);
  ASSERT_EQ(boxes.Boxes().size(), 3u);
  EXPECT_EQ(boxes.Boxes()[2].text.size(), CMainWindow::kBoxTextLimit);
  EXPECT_EQ(boxes.Boxes()[2].caption, std::string(1023, 'c'));
}

TEST_F(MainWindowTest, FramesArePacedAcrossTheClockWrap) {
  ASSERT_TRUE(CreateWindow());
  auto* headless = system.Windows().at(0);
  // Each pump advances the clock 10 ms; the clock starts 30 ms before it wraps.
  now = 0xFFFFFFFFu - 29;
  system.SetPumpHook([] { now += 10; });
  std::vector<uint32_t> frameTimes;
  renderer.onRender = [&] {
    frameTimes.push_back(now);
    // Posted from within the sixth frame, so the loop ends before a seventh.
    if (renderer.frames == 6) system.Messages().PostQuit(0);
  };
  window.RunLoop(nullptr);
  EXPECT_EQ(renderer.frames, 6);
  EXPECT_EQ(headless->Invalidations(), 6);
  // The first frame at once, then one every 50 ms, straight through the wrap.
  const std::vector<uint32_t> expected = {0xFFFFFFFFu - 19, 0xFFFFFFFFu - 19 + 50, 80, 130, 180, 230};
  // The second entry wraps round to 30. Unsigned subtraction still gives 50 ms since the first
  // frame at 0xFFFFFFEC, while comparing the two times directly would put the new one far in the
  // past and stall the frames.
  EXPECT_EQ(frameTimes, expected);
}

TEST_F(MainWindowTest, NoFramesWithoutAWindowAndAFailedRedrawIsOnlyLogged) {
  int pumps = 0;
  system.SetPumpHook([&] {
    // Each pump moves the clock by more than the 50 ms between frames, so a frame is due every
    // time and a count of 0 can only come from the lack of a window.
    now += 60;
    if (++pumps == 5) system.Messages().PostQuit(0);
  });
  window.RunLoop(nullptr);
  EXPECT_EQ(renderer.frames, 0);
  ASSERT_TRUE(CreateWindow());
  system.Windows().at(0)->FailInvalidate(true);
  // The hook compares with exactly 5, so without this reset it would never post the quit again and
  // the loop would not end.
  pumps = 0;
  window.RunLoop(nullptr);
  // Pumps one to four each lead to a frame and the fifth brings the quit. The failing redraw
  // neither stops the loop nor skips a frame.
  EXPECT_EQ(renderer.frames, 4);
}

TEST_F(MainWindowTest, TheLoopEndsOnceWhenTheUpdateThreadEndsByItself) {
  ASSERT_TRUE(CreateWindow());
  FakeWorker worker;
  worker.running = true;
  int pumps = 0;
  system.SetPumpHook([&] {
    now += 60;
    if (++pumps == 3) worker.running = false;  // e.g. a reset ordered by the server
  });
  EXPECT_EQ(window.RunLoop(&worker), 0);
  WindowMessage left;
  // A second quit left in the queue would end the next loop at once.
  EXPECT_FALSE(system.Messages().Take(left));  // one quit only
}

TEST_F(MainWindowTest, AChangedSkinIsRaisedOnTheUiThreadThroughTheQueue) {
  ASSERT_TRUE(CreateWindow());
  std::thread updateThread([&] { window.OnConfigChanged(); });
  // The thread has finished before the check, so an empty call list proves that the event was
  // queued and not raised on the calling thread.
  updateThread.join();
  EXPECT_TRUE(renderer.calls.empty());
  // Queued behind the change notice, so the notice is handled before the loop ends.
  system.Messages().PostQuit(0);
  window.RunLoop(nullptr);
  EXPECT_EQ(renderer.calls, std::vector<std::string>{"OnConfigChanged"});
}

TEST_F(MainWindowTest, TheLauncherRunsInOrderAndShutsDownOnEveryWayOut) {
  const std::vector<std::string> fullRun = {"Init", "StartUp", "OnFirstRender", "Shutdown"};
  {
    FakeWorker worker;
    worker.stopsToEnd = 3;
    ASSERT_TRUE(CreateWindow());
    // The close is already waiting when the launcher starts, so the loop ends by itself after the
    // start-up steps.
    system.Messages().Post({WindowMessageKind::kClose});
    EXPECT_EQ(RunLauncher(window, renderer, worker), 0);
    EXPECT_EQ(renderer.calls, fullRun);
    EXPECT_EQ(worker.stops, 3);  // asked again until it ended
    EXPECT_EQ(worker.joins, 1);
    EXPECT_EQ(window.GetWindow(), nullptr);
  }
  // One step fails per pass: 0 is Init, 1 is StartUp, 2 is the worker's start. The result is 0
  // each time and Shutdown is the last call, but the worker is started only in pass 2 and never
  // joined, as it did not run.
  for (int failing = 0; failing < 3; ++failing) {
    RecordingRenderer early;
    early.initOk = failing != 0;
    early.startUpOk = failing != 1;
    FakeWorker worker;
    worker.startOk = failing != 2;
    window.Attach(&system, &early);
    EXPECT_EQ(RunLauncher(window, early, worker), 0);
    EXPECT_EQ(early.calls.back(), "Shutdown") << failing;
    EXPECT_EQ(worker.starts, failing == 0 ? 0 : failing == 1 ? 0 : 1);
    EXPECT_EQ(worker.joins, 0);
  }
}

}  // namespace
