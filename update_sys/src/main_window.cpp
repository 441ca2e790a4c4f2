/*
 * Drives the launcher's UI thread: RunLoop pumps the window system, dispatches one queued message
 * per pass to the renderer, and draws a frame when the queue is empty. Requests such as error
 * boxes, configuration changes and quitting travel through that same queue, so they are acted on
 * in Dispatch or RunLoop and not inside the caller. RunLauncher wraps the loop with the renderer's
 * start-up and the shutdown, and UpdateThreadWorker adapts the update thread to the interface both
 * of them use.
 */
#include "main_window.h"

#include "ka_base.h"
#include "ka_log.h"
#include "platform/clock.h"
#include "platform/desktop/message_box.h"
#include "platform/sleep.h"

using platform::WindowMessage;
using platform::WindowMessageKind;

namespace {

// The About dialog's texts.
constexpr const char* kAboutCaption = "关于";
constexpr const char* kAboutVersion = "更新客户端 1.2 版";
constexpr const char* kAboutLine = "游戏的更新与启动程序";
constexpr const char* kAboutButton = "确定";

// How often the shutdown looks whether the update thread has ended.
constexpr uint32_t kStopPollMs = 20;

std::string Capped(const std::string& text) { return text.substr(0, CMainWindow::kBoxTextLimit); }

// The mask keeps the second hex digit, where the icon is coded: 0x31 gives 0x30 and the
// exclamation icon, while 0x40, 0x10 or 0 all give the information icon.
platform::MessageIcon IconOf(int type) {
  return (type & 0xF0) == CMainWindow::kBoxExclamation ? platform::MessageIcon::kExclamation
                                                        : platform::MessageIcon::kInformation;
}

class UpdateThreadWorker : public CUpdateWorker {
 public:
  UpdateThreadWorker(CUpdateThread& thread, CUpdateEvents& events) : m_thread(thread), m_events(events) {}
  bool Start() override {
    // Told before it runs, so the thread never sees a half-set listener.
    m_thread.SetEvents(&m_events);
    return m_thread.Start();
  }
  bool IsRunning() override { return m_thread.IsRunning(); }
  void PostStop(bool close) override { m_thread.PostStop(close); }
  // The listener is taken away only after Stop, so the thread still has it for what it reports
  // while ending.
  void Join() override {
    m_thread.Stop(0);
    m_thread.SetEvents(nullptr);
  }

 private:
  CUpdateThread& m_thread;
  CUpdateEvents& m_events;
};

}  // namespace

CMainWindow::CMainWindow() = default;

CMainWindow::~CMainWindow() = default;

void CMainWindow::Attach(platform::WindowSystem* system, CMainWndClient* client) {
  m_system = system;
  m_client = client;
}

bool CMainWindow::Create(const platform::WindowGeometry& geometry, const std::vector<platform::ShapeRect>& shape) {
  if (m_system == nullptr) return false;
  platform::WindowSpec spec;
  spec.title = kTitle;
  spec.geometry = geometry;
  spec.shape = shape;
  std::unique_ptr<platform::DesktopWindow> window = m_system->CreateWindow(spec, *this);
  if (window == nullptr) return false;
  // The old window, if there is one, is released only here, so a failed creation leaves it in
  // place.
  m_window = std::move(window);
  return true;
}

void CMainWindow::Destroy() {
  // Makes a second call harmless: RunLauncher calls this again after the loop, when a close
  // message may already have destroyed the window and posted the quit.
  if (m_window == nullptr) return;
  m_window.reset();
  PostQuit();
}

void CMainWindow::OnPaint(platform::PaintTarget& target) {
  if (m_client != nullptr) m_client->PresentToWindow(target);
}

bool CMainWindow::OnHitCaption(int x, int y) { return m_client != nullptr && m_client->OnHitCaption(x, y); }

void CMainWindow::Dispatch(const WindowMessage& message) {
  if (m_client == nullptr) return;
  CMainWndClient& client = *m_client;
  switch (message.kind) {
    case WindowMessageKind::kMouseMove:
      client.OnMouseMove(message.x, message.y);
      break;
    case WindowMessageKind::kMouseWheel:
      client.OnMouseWheel(message.value, message.x, message.y);
      break;
    case WindowMessageKind::kLButtonDown:
      client.OnMouseLDown(message.x, message.y);
      break;
    case WindowMessageKind::kLButtonUp:
      client.OnMouseLUp(message.x, message.y);
      break;
    case WindowMessageKind::kLButtonDblClk:
      client.OnMouseLDbClk(message.x, message.y);
      break;
    case WindowMessageKind::kRButtonDown:
      client.OnMouseRDown(message.x, message.y);
      break;
    case WindowMessageKind::kRButtonUp:
      client.OnMouseRUp(message.x, message.y);
      break;
    case WindowMessageKind::kRButtonDblClk:
      client.OnMouseRDbClk(message.x, message.y);
      break;
    case WindowMessageKind::kKeyDown:
      client.OnKeyDown(message.value);
      break;
    case WindowMessageKind::kKeyUp:
      client.OnKeyUp(message.value);
      break;
    case WindowMessageKind::kChar:
      client.OnChar(message.value);
      break;
    case WindowMessageKind::kCommand:
      if (message.value == platform::kAboutCommand) ShowAbout();
      if (message.value == platform::kExitCommand) Destroy();
      break;
    case WindowMessageKind::kClose:
      Destroy();
      break;
    case WindowMessageKind::kUser:
      // value carries the request's serial number and extra the quit flag, as RequestErrorBox
      // packed them.
      if (message.id == kErrorBoxMessage) ShowErrorBox(message.value, message.extra == 1);
      if (message.id == kConfigChangedMessage) client.OnConfigChanged();
      break;
    case WindowMessageKind::kQuit:
      break;
  }
}

void CMainWindow::ShowAbout() {
  if (m_system == nullptr) return;
  m_system->ShowAbout(m_window.get(), kAboutCaption, {kAboutVersion, kAboutLine}, kAboutButton);
}

void CMainWindow::RequestErrorBox(const std::string& text, const std::string& caption, int type, bool quitAfter) {
  m_boxText = Capped(text);
  m_boxCaption = Capped(caption);
  // kKeepType falls through both branches and leaves the type of the previous request in force.
  if (type == kInformation) {
    m_boxType = kBoxInformation;
  } else if (type != kKeepType) {
    m_boxType = type;
  }
  WindowMessage message;
  message.kind = WindowMessageKind::kUser;
  message.id = kErrorBoxMessage;
  // The number ties the message to the fields as they are now. Two requests before the loop turns
  // post serials 1 and 2 but leave only the second text; message 1 then no longer matches and is
  // dropped, so the text is shown once.
  message.value = ++m_boxSerial;
  message.extra = quitAfter ? 1 : 0;
  if (m_system != nullptr) m_system->Messages().Post(message);
}

void CMainWindow::ShowErrorBox(int serial, bool quitAfter) {
  // The box runs a loop of its own that can dispatch further messages to this window, so this
  // method may be entered again while a box is open.
  if (serial != m_boxSerial || m_boxShowing) return;
  m_boxShowing = true;
  // Copies: a request made from inside the box's own loop replaces the fields.
  const std::string text = m_boxText, caption = m_boxCaption;
  platform::ShowMessageBox(text.c_str(), caption.c_str(), IconOf(m_boxType));
  // Posted only once the box has closed, so the user has read the text before the program ends.
  if (quitAfter) PostQuit();
  m_boxShowing = false;
}

void CMainWindow::PostQuit() {
  if (m_system != nullptr) m_system->Messages().PostQuit(0);
}

void CMainWindow::OnConfigChanged() {
  WindowMessage message;
  message.kind = WindowMessageKind::kUser;
  message.id = kConfigChangedMessage;
  if (m_system != nullptr) m_system->Messages().Post(message);
}

bool CMainWindow::FrameIfDue() {
  // With a frame drawn at 0xFFFFFFF0, a counter of 0x10 gives a difference of 32 and no frame yet;
  // at 0x22 it gives 50 and the next one is due.
  const uint32_t now = platform::MilliCounter();
  // The difference of two counter values is right across the wrap; a sum would overflow there.
  if (m_framed && static_cast<uint32_t>(now - m_frameTime) < kFrameMs) return false;
  if (m_window == nullptr) return true;
  if (m_client != nullptr) m_client->Render();
  if (!m_window->Invalidate()) ka_base::KaLog::Info(ka_base::kaGetBaseLog(), "RedrawWindow failed\n");
  // Stores the time read before drawing, so the time Render takes counts towards the interval and
  // does not stretch it.
  m_frameTime = now;
  m_framed = true;
  return true;
}

int CMainWindow::RunLoop(CUpdateWorker* updateWorker) {
  if (m_system == nullptr) return 0;
  platform::MessageQueue& queue = m_system->Messages();
  // Makes the first frame due at once, whatever the counter and an earlier run left in
  // m_frameTime.
  m_framed = false;
  bool quitPosted = false;
  while (true) {
    m_system->Pump();
    WindowMessage message;
    // Taking messages first means that a full queue delays frames, but input never waits behind
    // more than one frame.
    if (queue.Take(message)) {
      if (message.kind == WindowMessageKind::kQuit) return message.value;
      Dispatch(message);
    } else if (!FrameIfDue()) {
      platform::SleepMs(kIdleSleepMs);
      continue;
    }
    // Reached after a handled message or a pass that did not sleep, so the worker is looked at
    // about once per frame when idle. The flag keeps later passes from posting further quits while
    // the first still waits in the queue.
    if (!quitPosted && updateWorker != nullptr && !updateWorker->IsRunning()) {
      queue.PostQuit(0);
      quitPosted = true;
    }
  }
}

int RunLauncher(CMainWindow& window, CMainWndClient& renderer, CUpdateWorker& updateWorker) {
  int exitCode = 0;
  bool started = false;
  // A failed Init skips StartUp, and either failure goes straight to the shutdown below with exit
  // code 0.
  if (renderer.Init() && renderer.StartUp()) {
    started = updateWorker.Start();
    if (started) {
      if (renderer.HasDefaultImage()) renderer.OnFirstRender();
      exitCode = window.RunLoop(&updateWorker);
    }
  }
  // The one way out, whichever step ended the run.
  renderer.Shutdown();
  // Comes after the renderer's Shutdown, so the renderer can still use the window while it cleans
  // up.
  window.Destroy();
  // A worker that never started is neither stopped nor joined.
  if (started) {
    // Asked again at every poll: a stop can only join the queue behind commands already there.
    while (updateWorker.IsRunning()) {
      updateWorker.PostStop(true);
      platform::SleepMs(kStopPollMs);
    }
    updateWorker.Join();
  }
  return exitCode;
}

std::unique_ptr<CUpdateWorker> MakeUpdateWorker(CUpdateThread& thread, CUpdateEvents& events) {
  return std::make_unique<UpdateThreadWorker>(thread, events);
}

CMainWindow& TheMainWindow() {
  static CMainWindow window;
  return window;
}
