// The launcher window's messages: what the desktop reports of a window (mouse, keys, close) and
// what the program posts to its own loop (its requests, the end of the loop), as one record kind
// taken in order by the message loop.
//
// Contract:
//  - Coordinates of mouse messages are client coordinates of the window (signed: a captured
//    mouse reports points outside it); the wheel's are screen coordinates.
//  - Key codes are the virtual-key numbers of key_codes.h; characters are bytes of the native
//    text (a character of two native bytes arrives as two messages).
//  - MessageQueue may be posted to from any thread; it is taken from the UI thread.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>

namespace platform {

enum class WindowMessageKind {
  kMouseMove,       // x, y
  kMouseWheel,      // value: delta (+120 away from the user, -120 towards), x, y: screen point
  kLButtonDown,     // x, y
  kLButtonUp,       // x, y
  kLButtonDblClk,   // x, y: the second press of a double click
  kRButtonDown,     // x, y
  kRButtonUp,       // x, y
  kRButtonDblClk,   // x, y
  kKeyDown,         // value: virtual-key code
  kKeyUp,           // value: virtual-key code
  kChar,            // value: one native byte (0..255)
  kCommand,         // value: command id (the About accelerator sends kAboutCommand)
  kClose,           // the user asked to close the window (Alt+F4, the window manager)
  kUser,            // id, value, extra: the program's own message
  kQuit,            // value: the exit code; the loop ends when it takes this
};

// One message.
struct WindowMessage {
  WindowMessageKind kind = WindowMessageKind::kQuit;
  int x = 0;
  int y = 0;
  int value = 0;
  int id = 0;        // kUser: which message of the program
  int64_t extra = 0;  // kUser: its second value
  bool operator==(const WindowMessage&) const = default;
};

// The command of the About accelerators (Alt with "?" or "/").
constexpr int kAboutCommand = 104;
// The command that closes the main window.
constexpr int kExitCommand = 105;

// The UI thread's message queue: first in, first out.
class MessageQueue {
 public:
  // Appends a message.
  void Post(const WindowMessage& message);
  // Appends the quit message: it is taken after every message posted before it.
  void PostQuit(int exitCode);
  // Takes the first message; false when none waits.
  bool Take(WindowMessage& message);
  // Whether a message waits.
  bool HasMessage() const;

 private:
  mutable std::mutex m_lock;
  std::deque<WindowMessage> m_messages;
};

}  // namespace platform
