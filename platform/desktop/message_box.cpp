#include "platform/desktop/message_box.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "platform/desktop/desktop.h"
#include "platform/native_text.h"

namespace platform {
namespace {

MessageBoxRecorder* recorder = nullptr;

}  // namespace

MessageBoxRecorder::MessageBoxRecorder() { recorder = this; }

MessageBoxRecorder::~MessageBoxRecorder() { recorder = nullptr; }

void ShowMessageBox(const char* text, const char* caption, MessageIcon icon) {
  const char* shownText = text != nullptr ? text : "";
  const char* shownCaption = caption != nullptr ? caption : "";
  if (recorder != nullptr) {
    recorder->boxes.push_back(RecordedMessageBox{shownText, shownCaption, icon});
    return;
  }
  const std::string utf8Text = NativeToUtf8(shownText);
  const std::string utf8Caption = NativeToUtf8(shownCaption);
  // Boxes of the checks come before the program opens its desktop: they open it themselves.
  if (!OpenDesktop()) {
    std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, icon == MessageIcon::kExclamation ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO,
      GTK_BUTTONS_OK, "%s", utf8Text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), utf8Caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window system see the box go before the caller goes on (or ends).
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace platform
