// A window system without a desktop, for unit tests: windows are records of what they were asked,
// paints and hit tests are made on the test's command, and the test sets the screen size and the
// keys held.
//
// Contract:
//  - Same interface and threading as the real one (window.h). Windows() lists the windows alive,
//    in creation order; a deleted window leaves the list.
//  - Pump only counts its calls and runs the test's pump hook, if any.
#pragma once
#include <functional>
#include <set>

#include "platform/desktop/window.h"

namespace platform {

class HeadlessWindowSystem;

// A window of the headless system.
class HeadlessWindow : public DesktopWindow {
 public:
  HeadlessWindow(HeadlessWindowSystem& system, const WindowSpec& spec, WindowHandler& handler);
  ~HeadlessWindow() override;

  void Show() override { m_shown = true; }
  void Iconify() override { m_iconified = true; }
  void SetGeometry(const WindowGeometry& geometry) override { m_spec.geometry = geometry; }
  WindowGeometry GetGeometry() const override { return m_spec.geometry; }
  void SetShape(const std::vector<ShapeRect>& shape) override { m_spec.shape = shape; }
  bool Invalidate() override;
  void SetCapture(bool on) override { m_captured = on; }
  void* NativeWindow() override { return nullptr; }

  const std::string& Title() const { return m_spec.title; }
  const std::vector<ShapeRect>& Shape() const { return m_spec.shape; }
  bool IsShown() const { return m_shown; }
  bool IsIconified() const { return m_iconified; }
  bool IsCaptured() const { return m_captured; }
  int Invalidations() const { return m_invalidations; }
  // Makes Invalidate answer false (the desktop refusing a redraw).
  void FailInvalidate(bool fail) { m_failInvalidate = fail; }
  // Paints the window now; answers the pixels the handler put (empty when it put none).
  std::vector<uint32_t> Paint();
  // Asks the handler whether x, y is caption.
  bool HitCaption(int x, int y) { return m_handler.OnHitCaption(x, y); }

 private:
  HeadlessWindowSystem& m_system;
  WindowSpec m_spec;
  WindowHandler& m_handler;
  bool m_shown = false;
  bool m_iconified = false;
  bool m_captured = false;
  bool m_failInvalidate = false;
  int m_invalidations = 0;
};

// The headless window system.
class HeadlessWindowSystem : public WindowSystem {
 public:
  // One About dialog as it would have been shown.
  struct About {
    std::string caption;
    std::vector<std::string> lines;
    std::string button;
  };

  std::unique_ptr<DesktopWindow> CreateWindow(const WindowSpec& spec, WindowHandler& handler) override;
  void Pump() override;
  MessageQueue& Messages() override { return m_messages; }
  bool GetScreenSize(int& width, int& height) override;
  bool IsKeyDown(int virtualKey) override { return m_keysDown.count(virtualKey) != 0; }
  void ShowAbout(DesktopWindow* owner, const std::string& caption, const std::vector<std::string>& lines,
                 const std::string& button) override;

  // The screen size answered; 0 x 0 makes GetScreenSize fail.
  void SetScreenSize(int width, int height) { m_screenWidth = width, m_screenHeight = height; }
  void SetKeyDown(int virtualKey, bool down);
  // Makes CreateWindow answer null.
  void FailCreate(bool fail) { m_failCreate = fail; }
  // Runs on every Pump (e.g. to post the messages a user would cause).
  void SetPumpHook(std::function<void()> hook) { m_pumpHook = std::move(hook); }
  int Pumps() const { return m_pumps; }
  const std::vector<HeadlessWindow*>& Windows() const { return m_windows; }
  const std::vector<About>& Abouts() const { return m_abouts; }

 private:
  friend class HeadlessWindow;
  MessageQueue m_messages;
  std::vector<HeadlessWindow*> m_windows;
  std::vector<About> m_abouts;
  std::set<int> m_keysDown;
  std::function<void()> m_pumpHook;
  int m_screenWidth = 1024;
  int m_screenHeight = 768;
  int m_pumps = 0;
  bool m_failCreate = false;
};

}  // namespace platform
