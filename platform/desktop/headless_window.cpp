/*
 * Windows and a window system kept in memory, so a test can drive a WindowHandler and read back
 * what was asked for. A window enters the system's m_windows when constructed and takes itself out
 * when destroyed, so the system must outlive its windows. Invalidate only counts; the handler
 * paints when Paint is called, into a target that copies the pixels.
 */
#include "platform/desktop/headless_window.h"

#include <algorithm>

namespace platform {
namespace {

// Keeps a copy of the pixels put.
class RecordingTarget : public PaintTarget {
 public:
  void PutPixels(const uint32_t* pixels, int width, int height) override {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // The product is formed in size_t, so a large frame does not overflow int. A second put
    // replaces the first.
    put.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  std::vector<uint32_t> put;
};

}  // namespace

HeadlessWindow::HeadlessWindow(HeadlessWindowSystem& system, const WindowSpec& spec, WindowHandler& handler)
    : m_system(system), m_spec(spec), m_handler(handler) {
  m_system.m_windows.push_back(this);
}

HeadlessWindow::~HeadlessWindow() {
  auto& windows = m_system.m_windows;
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

bool HeadlessWindow::Invalidate() {
  if (m_failInvalidate) return false;
  ++m_invalidations;
  return true;
}

std::vector<uint32_t> HeadlessWindow::Paint() {
  RecordingTarget target;
  m_handler.OnPaint(target);
  return target.put;
}

std::unique_ptr<DesktopWindow> HeadlessWindowSystem::CreateWindow(const WindowSpec& spec, WindowHandler& handler) {
  if (m_failCreate) return nullptr;
  return std::make_unique<HeadlessWindow>(*this, spec, handler);
}

void HeadlessWindowSystem::Pump() {
  ++m_pumps;
  if (m_pumpHook) m_pumpHook();
}

bool HeadlessWindowSystem::GetScreenSize(int& width, int& height) {
  // One side of zero or less is enough to fail; width and height then keep the caller's values.
  if (m_screenWidth <= 0 || m_screenHeight <= 0) return false;
  width = m_screenWidth;
  height = m_screenHeight;
  return true;
}

void HeadlessWindowSystem::ShowAbout(DesktopWindow*, const std::string& caption, const std::vector<std::string>& lines,
                                     const std::string& button) {
  m_abouts.push_back({caption, lines, button});
}

void HeadlessWindowSystem::SetKeyDown(int virtualKey, bool down) {
  if (down) {
    m_keysDown.insert(virtualKey);
  } else {
    m_keysDown.erase(virtualKey);
  }
}

}  // namespace platform
