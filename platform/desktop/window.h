// The launcher's window on the desktop: one undecorated, fixed-size top-level window whose
// client area the program paints itself, optionally shaped by a set of rectangles, and the
// message loop's side of the desktop (pumping its events, the message queue, the key state).
//
// Contract:
//  - Everything here runs on the UI thread, except MessageQueue::Post.
//  - Painting and hit tests are asked synchronously of the window's WindowHandler, from inside
//    Pump; every other event becomes a WindowMessage in the system's queue, taken by the loop.
//  - A window keeps the geometry it was last asked for (GetRect answers it at once), whatever the
//    desktop has applied yet.
//  - A left press on a point the handler calls caption starts moving the window; that press and
//    its release are not reported. System keys (Alt, F10, anything with Alt held) are not
//    reported either; Alt+F4 reports kClose, Alt with "?" or "/" the command kAboutCommand.
//  - A double click is reported as down, up, double click, up, as the launcher's original
//    platform does: the second press of a pair becomes the double click.
//  - The window never destroys itself: destroying it is deleting the DesktopWindow.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/window_message.h"

namespace platform {

// One rectangle of a window's shape, client coordinates, right and bottom exclusive.
struct ShapeRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ShapeRect&) const = default;
};

// A window's place on the screen and its size.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowGeometry&) const = default;
};

// Where a paint puts its pixels.
class PaintTarget {
 public:
  virtual ~PaintTarget() = default;
  // Copies width x height pixels (0x??RRGGBB, the top byte ignored, rows of width pixels) 1:1 to
  // the client area at 0, 0.
  virtual void PutPixels(const uint32_t* pixels, int width, int height) = 0;
};

// What a window asks of its program while the desktop waits for the answer.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  // The client area must be painted now.
  virtual void OnPaint(PaintTarget& target) = 0;
  // Whether the client point x, y is part of the window's caption (pressing it moves the window).
  virtual bool OnHitCaption(int x, int y) = 0;
};

// What a new window is.
struct WindowSpec {
  std::string title;  // native text
  WindowGeometry geometry;
  std::vector<ShapeRect> shape;  // empty: the whole rectangle
};

// One window.
class DesktopWindow {
 public:
  virtual ~DesktopWindow() = default;
  // Shows the window.
  virtual void Show() = 0;
  // Minimises the window to the task bar.
  virtual void Iconify() = 0;
  // Moves and resizes the window (the client area becomes width x height).
  virtual void SetGeometry(const WindowGeometry& geometry) = 0;
  // The geometry last asked for.
  virtual WindowGeometry GetGeometry() const = 0;
  // The window's shape and input shape (empty: the whole rectangle).
  virtual void SetShape(const std::vector<ShapeRect>& shape) = 0;
  // Asks for a paint of the whole client area; false when the desktop refused.
  virtual bool Invalidate() = 0;
  // Sends every mouse event to this window, even outside it (on), or ends that (off).
  virtual void SetCapture(bool on) = 0;
  // The desktop's own object of the window (a GtkWindow* whose child is the GtkOverlay that
  // holds the drawing area), for child views placed over it; null in
  // the headless implementation.
  virtual void* NativeWindow() = 0;
};

// The desktop as the message loop sees it.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Creates a window (not shown); null when it cannot be made.
  virtual std::unique_ptr<DesktopWindow> CreateWindow(const WindowSpec& spec, WindowHandler& handler) = 0;
  // Handles the desktop's pending events without waiting (paints and hit tests happen here).
  virtual void Pump() = 0;
  // The queue the loop takes its messages from.
  virtual MessageQueue& Messages() = 0;
  // The primary screen's size; false when it cannot be read.
  virtual bool GetScreenSize(int& width, int& height) = 0;
  // Whether the key (a virtual-key number, the mouse buttons included) is held down.
  virtual bool IsKeyDown(int virtualKey) = 0;
  // Shows the About dialog over owner (may be null) and returns when it was closed. Texts UTF-8.
  virtual void ShowAbout(DesktopWindow* owner, const std::string& caption, const std::vector<std::string>& lines,
                         const std::string& button) = 0;
};

// The GTK desktop (opens it: desktop.h); null when no display can be opened.
WindowSystem* GetDesktopWindowSystem();

}  // namespace platform
