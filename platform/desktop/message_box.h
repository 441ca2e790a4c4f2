// Modal message boxes with one OK button: how the launcher tells its user about a failed check.
//
// Contract:
//  - Caption and text are native text (platform/native_text.h); they are shown as UTF-8.
//  - ShowMessageBox returns when the user has closed the box. The box opens the desktop
//    (desktop.h) when it is not open yet and shows a modal dialog there; without a display,
//    "caption: text" goes to the standard error stream as one line, so a launcher without a
//    display still says why it stopped.
//  - While a MessageBoxRecorder lives, boxes are recorded instead of shown (for tests). One
//    recorder at a time, made and destroyed on the thread that shows the boxes.
#pragma once
#include <string>
#include <vector>

namespace platform {

enum class MessageIcon {
  kInformation,
  kExclamation,
};

// Shows a box and waits until it is closed.
void ShowMessageBox(const char* text, const char* caption, MessageIcon icon);

// One box as it would have been shown.
struct RecordedMessageBox {
  std::string text;
  std::string caption;
  MessageIcon icon;
};

// Records every box shown while it lives, instead of showing it.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // The boxes recorded so far, in order.
  const std::vector<RecordedMessageBox>& Boxes() const { return boxes; }

 private:
  friend void ShowMessageBox(const char*, const char*, MessageIcon);
  std::vector<RecordedMessageBox> boxes;
};

}  // namespace platform
