// Modal message boxes: how the launcher tells its user about a failed check (one OK button), and
// the questions and boxes the skin script asks for (a choice of buttons, the button answered).
//
// Contract:
//  - Caption and text are native text (platform/native_text.h); they are shown as UTF-8.
//  - ShowMessageBox returns when the user has closed the box. The box opens the desktop
//    (desktop.h) when it is not open yet and shows a modal dialog there; without a display,
//    "caption: text" goes to the standard error stream as one line, so a launcher without a
//    display still says why it stopped.
//  - A question closed without a button (Escape, the window's close) answers Cancel when it has
//    that button, else its last button (No, OK). Without a display it answers the same.
//  - While a MessageBoxRecorder lives, boxes are recorded instead of shown (for tests); questions
//    answer the recorder's answer. One recorder at a time, made and destroyed on the thread that
//    shows the boxes.
#pragma once
#include <string>
#include <vector>

namespace platform {

enum class MessageIcon {
  kInformation,
  kExclamation,
  kQuestion,
  kError,
  kNone,
};

// The buttons of a box.
enum class MessageButtons {
  kOk,
  kOkCancel,
  kYesNo,
  kYesNoCancel,
  kRetryCancel,
};

// The button a box was closed with; the numbers are those the skin script receives.
enum class MessageAnswer : int {
  kOk = 1,
  kCancel = 2,
  kRetry = 4,
  kYes = 6,
  kNo = 7,
};

// Shows a box and waits until it is closed.
void ShowMessageBox(const char* text, const char* caption, MessageIcon icon);

// Shows a box with those buttons, waits until it is closed and answers the button.
MessageAnswer AskMessageBox(const char* text, const char* caption, MessageIcon icon, MessageButtons buttons);

// One box as it would have been shown.
struct RecordedMessageBox {
  std::string text;
  std::string caption;
  MessageIcon icon;
  MessageButtons buttons = MessageButtons::kOk;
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
  // What the next questions answer (the recorder starts with kOk).
  void SetAnswer(MessageAnswer next) { answer = next; }

 private:
  friend MessageAnswer AskMessageBox(const char*, const char*, MessageIcon, MessageButtons);
  std::vector<RecordedMessageBox> boxes;
  MessageAnswer answer = MessageAnswer::kOk;
};

}  // namespace platform
