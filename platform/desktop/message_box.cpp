#include "platform/desktop/message_box.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/native_text.h"

namespace platform {
namespace {

MessageBoxRecorder* recorder = nullptr;

struct ButtonChoice {
  const char* label;
  MessageAnswer answer;
};

// The buttons in the order they stand, the default first. The answers double as GTK response
// numbers: they are all positive, GTK's own are negative.
std::vector<ButtonChoice> ChoicesOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOkCancel:
      return {{"_OK", MessageAnswer::kOk}, {"_Cancel", MessageAnswer::kCancel}};
    case MessageButtons::kYesNo:
      return {{"_Yes", MessageAnswer::kYes}, {"_No", MessageAnswer::kNo}};
    case MessageButtons::kYesNoCancel:
      return {{"_Yes", MessageAnswer::kYes}, {"_No", MessageAnswer::kNo}, {"_Cancel", MessageAnswer::kCancel}};
    case MessageButtons::kRetryCancel:
      return {{"_Retry", MessageAnswer::kRetry}, {"_Cancel", MessageAnswer::kCancel}};
    case MessageButtons::kOk:
      break;
  }
  return {{"_OK", MessageAnswer::kOk}};
}

// What a box closed without a button answers: Cancel when it has one, else its last button.
MessageAnswer ClosedAnswer(MessageButtons buttons) {
  const std::vector<ButtonChoice> choices = ChoicesOf(buttons);
  for (const ButtonChoice& choice : choices) {
    if (choice.answer == MessageAnswer::kCancel) return choice.answer;
  }
  return choices.back().answer;
}

GtkMessageType MessageTypeOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kExclamation:
      return GTK_MESSAGE_WARNING;
    case MessageIcon::kQuestion:
      return GTK_MESSAGE_QUESTION;
    case MessageIcon::kError:
      return GTK_MESSAGE_ERROR;
    case MessageIcon::kNone:
      return GTK_MESSAGE_OTHER;
    case MessageIcon::kInformation:
      break;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

MessageBoxRecorder::MessageBoxRecorder() { recorder = this; }

MessageBoxRecorder::~MessageBoxRecorder() { recorder = nullptr; }

void ShowMessageBox(const char* text, const char* caption, MessageIcon icon) {
  AskMessageBox(text, caption, icon, MessageButtons::kOk);
}

MessageAnswer AskMessageBox(const char* text, const char* caption, MessageIcon icon, MessageButtons buttons) {
  const char* shownText = text != nullptr ? text : "";
  const char* shownCaption = caption != nullptr ? caption : "";
  if (recorder != nullptr) {
    recorder->boxes.push_back(RecordedMessageBox{shownText, shownCaption, icon, buttons});
    return recorder->answer;
  }
  const std::vector<ButtonChoice> choices = ChoicesOf(buttons);
  const MessageAnswer closed = ClosedAnswer(buttons);
  const std::string utf8Text = NativeToUtf8(shownText);
  const std::string utf8Caption = NativeToUtf8(shownCaption);
  // Boxes of the checks come before the program opens its desktop: they open it themselves.
  if (!OpenDesktop()) {
    std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
    return closed;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageTypeOf(icon), GTK_BUTTONS_NONE, "%s",
                                             utf8Text.c_str());
  for (const ButtonChoice& choice : choices) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), choice.label, static_cast<int>(choice.answer));
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(choices.front().answer));
  gtk_window_set_title(GTK_WINDOW(dialog), utf8Caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window system see the box go before the caller goes on (or ends).
  while (gtk_events_pending()) gtk_main_iteration();
  for (const ButtonChoice& choice : choices) {
    if (response == static_cast<int>(choice.answer)) return choice.answer;
  }
  return closed;
}

}  // namespace platform
