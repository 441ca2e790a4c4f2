// CMainWindow: the launcher's main window and its message loop. It owns the one window the skin
// is shown in, turns the window's messages into calls of the renderer, shows the error boxes the
// script API asks for, paces the skin's frames, and runs the program from the renderer's start to
// the end of the update thread (RunLauncher).
//
// Contract:
//  - Everything runs on the UI thread, except OnConfigChanged, which the update thread calls: it
//    only posts a message, and the renderer hears of it on the UI thread.
//  - The main window (GetWindow) is null until Create succeeds and again once it is destroyed;
//    destroying it ends the message loop.
//  - Error boxes: only the latest request is shown, never two at once; a request posted while a
//    box is open is dropped when its message arrives (the box shows the newest text anyway).
//  - Frames are paced at one per kFrameMs by the 32-bit millisecond counter; the pacing holds
//    across the counter's wrap. A frame is drawn only when no message waits.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop/window.h"
#include "ui_requests.h"
#include "update_thread.h"

// What the main window asks of the renderer, which implements it.
class CMainWndClient {
 public:
  virtual ~CMainWndClient() = default;
  // Start-up before the loop; false ends the program (exit code 0).
  virtual bool Init() = 0;
  virtual bool StartUp() = 0;
  // Whether StartUp completed (its default image exists); only then OnFirstRender runs.
  virtual bool HasDefaultImage() = 0;
  // Once before the first frame.
  virtual void OnFirstRender() = 0;
  // One frame of the skin.
  virtual bool Render() = 0;
  // After the loop, on every way out once Init was tried.
  virtual void Shutdown() = 0;
  // Copies the back buffer to the window.
  virtual void PresentToWindow(platform::PaintTarget& target) = 0;
  // Input of the client area (client coordinates; the wheel's point is a screen point).
  virtual void OnMouseMove(int x, int y) = 0;
  virtual void OnMouseWheel(int delta, int x, int y) = 0;
  virtual void OnMouseLDown(int x, int y) = 0;
  virtual void OnMouseLUp(int x, int y) = 0;
  virtual void OnMouseLDbClk(int x, int y) = 0;
  virtual void OnMouseRDown(int x, int y) = 0;
  virtual void OnMouseRUp(int x, int y) = 0;
  virtual void OnMouseRDbClk(int x, int y) = 0;
  virtual void OnKeyDown(int key) = 0;
  virtual void OnKeyUp(int key) = 0;
  virtual void OnChar(int character) = 0;
  // Whether the client point is caption.
  virtual bool OnHitCaption(int x, int y) = 0;
  // The skin archive was replaced (raised on the UI thread).
  virtual void OnConfigChanged() = 0;
};

// The update worker as the loop and the shutdown drive it (CUpdateThread in the program).
class CUpdateWorker {
 public:
  virtual ~CUpdateWorker() = default;
  // Starts it; false when it could not start.
  virtual bool Start() = 0;
  // Whether it still runs.
  virtual bool IsRunning() = 0;
  // Queues a stop (close: the worker ends after it).
  virtual void PostStop(bool close) = 0;
  // Joins the worker once it has ended.
  virtual void Join() = 0;
};

class CMainWindow : public CUiRequests, public CUpdateEvents, private platform::WindowHandler {
 public:
  // Frames are at least this far apart.
  static constexpr uint32_t kFrameMs = 50;
  // The loop's sleep while no message waits and no frame is due.
  static constexpr uint32_t kIdleSleepMs = 2;
  // The longest text or caption of an error box.
  static constexpr size_t kBoxTextLimit = 1023;
  // The program's own messages (WindowMessage::id of a kUser message).
  static constexpr int kErrorBoxMessage = 1;
  static constexpr int kConfigChangedMessage = 2;
  // Message-box types the window tells apart.
  static constexpr int kBoxExclamation = 0x30;
  static constexpr int kBoxInformation = 0x40;
  // The main window's title, native text.
  static constexpr const char* kTitle = "Update client";

  CMainWindow();
  ~CMainWindow() override;
  CMainWindow(const CMainWindow&) = delete;
  CMainWindow& operator=(const CMainWindow&) = delete;

  // The desktop windows are made on, and the renderer messages go to (neither owned).
  void Attach(platform::WindowSystem* system, CMainWndClient* client);
  platform::WindowSystem* GetSystem() const { return m_system; }

  // Creates the main window (not shown) with that geometry and shape, replacing one that exists.
  bool Create(const platform::WindowGeometry& geometry, const std::vector<platform::ShapeRect>& shape);
  // The main window; null when there is none.
  platform::DesktopWindow* GetWindow() const { return m_window.get(); }
  // Destroys the main window (nothing without one) and ends the loop with exit code 0.
  void Destroy();

  // Handles one message as the main window procedure.
  void Dispatch(const platform::WindowMessage& message);
  // Runs the loop until its quit message; answers the quit's exit code. updateWorker (may be
  // null) is watched: once it no longer runs, the loop is asked to end, once.
  int RunLoop(CUpdateWorker* updateWorker);

  void RequestErrorBox(const std::string& text, const std::string& caption, int type, bool quitAfter) override;
  void PostQuit() override;
  void OnConfigChanged() override;

 private:
  void OnPaint(platform::PaintTarget& target) override;
  bool OnHitCaption(int x, int y) override;
  // The error box of serial number serial, when it is the latest and none is open.
  void ShowErrorBox(int serial, bool quitAfter);
  void ShowAbout();
  // One frame when it is due: answers false when it was not (the loop then sleeps).
  bool FrameIfDue();

  platform::WindowSystem* m_system = nullptr;
  CMainWndClient* m_client = nullptr;
  std::unique_ptr<platform::DesktopWindow> m_window;
  // The error-box request.
  std::string m_boxText;
  std::string m_boxCaption;
  int m_boxType = 0;
  int m_boxSerial = 0;
  bool m_boxShowing = false;
  // Frame pacing.
  uint32_t m_frameTime = 0;
  bool m_framed = false;
};

// Runs the program from the renderer's start to the end of the update thread, in this order:
// the renderer's Init and StartUp, the update worker, the loop (after OnFirstRender); then, on
// every way out, the one shutdown: the renderer's Shutdown, a stop with close queued until the
// worker has ended (a running download ends at its next wait step; a repair of the data pack
// completes), and the join. Answers the exit code (0 when start-up ended early).
int RunLauncher(CMainWindow& window, CMainWndClient& renderer, CUpdateWorker& updateWorker);

// CUpdateWorker over the program's update thread, which reports to events.
std::unique_ptr<CUpdateWorker> MakeUpdateWorker(CUpdateThread& thread, CUpdateEvents& events);

// The program's main window.
CMainWindow& TheMainWindow();
