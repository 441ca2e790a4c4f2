/*
 * Checks message boxes in two ways: through a recorder that notes the requests and gives a preset
 * answer, and as real GTK dialogs. The dialog tests block inside ShowMessageBox or AskMessageBox,
 * so they first start a GLib timer whose callback finds the mapped dialog and responds to it from
 * within the box's loop. What InspectAndClose reads travels back through a SeenBox on the test's
 * stack. Without a display the dialog tests are skipped.
 */
#include "platform/desktop/message_box.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/desktop/desktop.h"

namespace platform {
namespace {

TEST(MessageBox, ARecorderKeepsTheBoxesInOrder) {
  MessageBoxRecorder recorder;
  ShowMessageBox("msg_exe_already_run", "msg_error", MessageIcon::kInformation);
  ShowMessageBox("msg_move_disk_wrong", "msg_warning", MessageIcon::kExclamation);
  ASSERT_EQ(recorder.Boxes().size(), 2u);
  EXPECT_EQ(recorder.Boxes()[0].text, "msg_exe_already_run");
  EXPECT_EQ(recorder.Boxes()[0].caption, "msg_error");
  EXPECT_EQ(recorder.Boxes()[1].icon, MessageIcon::kExclamation);
}

// What the check below saw of the box on the screen.
struct SeenBox {
  std::string title;
  std::string text;
  bool screenshot = false;
};

// The box's caption as the window system holds it, in its _NET_WM_NAME property.
std::string WindowNameProperty(GdkWindow* window) {
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  std::string name;
  if (gdk_property_get(window, gdk_atom_intern("_NET_WM_NAME", FALSE), gdk_atom_intern("UTF8_STRING", FALSE), 0,
                       1024, FALSE, &type, &format, &length, &data)) {
    // The value is copied by its reported length; if the property cannot be read, the name stays
    // empty.
    name.assign(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    g_free(data);
  }
  return name;
}

// Runs inside the box's own loop: reads the box, photographs the screen and closes the box.
gboolean InspectAndClose(gpointer argument) {
  auto* seen = static_cast<SeenBox*>(argument);
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    // Other top-level windows are passed over, and so is a dialog not yet mapped, which may have
    // no GdkWindow to read the caption from.
    if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_mapped(GTK_WIDGET(item->data))) continue;
    GtkWidget* dialog = GTK_WIDGET(item->data);
    seen->title = WindowNameProperty(gtk_widget_get_window(dialog));
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    seen->text = text != nullptr ? text : "";
    g_free(text);
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (shot != nullptr) {
      // The first nullptr declines error details, the second ends the list of save options.
      seen->screenshot = gdk_pixbuf_save(shot, "message_box_screenshot.png", "png", nullptr, nullptr);
      g_object_unref(shot);
    }
    // The response ends the box, so everything has to be read before it.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The list belongs to the caller but the windows in it do not, so only the list is freed.
    g_list_free(windows);
    return G_SOURCE_REMOVE;
  }
  g_list_free(windows);
  return G_SOURCE_CONTINUE;  // not mapped yet
}

TEST(MessageBox, ShowsAModalDialogOnTheDisplay) {
  if (std::getenv("DISPLAY") == nullptr || !OpenDesktop()) GTEST_SKIP() << "no display";
  SeenBox seen;
  // The timer has to be set before the call that blocks. It holds a pointer to seen and fires
  // every 100 ms until it has closed a box.
  g_timeout_add(100, &InspectAndClose, &seen);
  // GBK bytes for a Chinese caption word reach the window as UTF-8.
  ShowMessageBox("msg_exe_already_run", "msg_error \xB4\xED\xCE\xF3", MessageIcon::kInformation);
  EXPECT_EQ(seen.title, "msg_error \xE9\x94\x99\xE8\xAF\xAF");
  EXPECT_EQ(seen.text, "msg_exe_already_run");
  EXPECT_TRUE(seen.screenshot);
  EXPECT_TRUE(std::filesystem::exists("message_box_screenshot.png"));
}


TEST(MessageBox, ARecorderAnswersQuestionsAsItIsTold) {
  MessageBoxRecorder recorder;
  // Until SetAnswer is called the recorder answers kOk, even to buttons that offer no OK.
  EXPECT_EQ(AskMessageBox("t", "c", MessageIcon::kQuestion, MessageButtons::kYesNo), MessageAnswer::kOk);
  recorder.SetAnswer(MessageAnswer::kYes);
  EXPECT_EQ(AskMessageBox("t", "c", MessageIcon::kQuestion, MessageButtons::kYesNo), MessageAnswer::kYes);
  ASSERT_EQ(recorder.Boxes().size(), 2u);
  EXPECT_EQ(recorder.Boxes()[1].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(recorder.Boxes()[1].icon, MessageIcon::kQuestion);
}

// Closes the first mapped box of the display with a response once it is up.
gboolean RespondWhenShown(gpointer response) {
  GList* windows = gtk_window_list_toplevels();
  bool done = false;
  for (GList* item = windows; item != nullptr && !done; item = item->next) {
    if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_mapped(GTK_WIDGET(item->data))) continue;
    // The response number is packed into the pointer itself, so nothing has to be kept alive for
    // the timer.
    gtk_dialog_response(GTK_DIALOG(item->data), GPOINTER_TO_INT(response));
    done = true;
  }
  g_list_free(windows);
  return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(MessageBox, AQuestionOnTheDisplayAnswersItsButtonOrWhatClosingMeans) {
  if (std::getenv("DISPLAY") == nullptr || !OpenDesktop()) GTEST_SKIP() << "no display";
  struct Case {
    MessageButtons buttons;
    int response;
    MessageAnswer answer;
  };
  // A button responds with the number of its MessageAnswer. Closing the box gives
  // GTK_RESPONSE_DELETE_EVENT instead, which has to become an answer that fits the buttons: kNo
  // for yes/no, kCancel for yes/no/cancel, kOk for a lone OK.
  const Case cases[] = {
      {MessageButtons::kYesNo, static_cast<int>(MessageAnswer::kYes), MessageAnswer::kYes},
      {MessageButtons::kYesNo, GTK_RESPONSE_DELETE_EVENT, MessageAnswer::kNo},
      {MessageButtons::kYesNoCancel, GTK_RESPONSE_DELETE_EVENT, MessageAnswer::kCancel},
      {MessageButtons::kOk, GTK_RESPONSE_DELETE_EVENT, MessageAnswer::kOk},
      {MessageButtons::kRetryCancel, static_cast<int>(MessageAnswer::kRetry), MessageAnswer::kRetry},
  };
  for (const Case& c : cases) {
    g_timeout_add(50, &RespondWhenShown, GINT_TO_POINTER(c.response));
    EXPECT_EQ(AskMessageBox("question", "caption", MessageIcon::kQuestion, c.buttons), c.answer) << c.response;
  }
}

}  // namespace
}  // namespace platform
