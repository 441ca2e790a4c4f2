/*
 * Starts GTK once and keeps the result; the back end is restricted first, because GTK chooses it
 * while initialising.
 */
#include "platform/desktop/desktop.h"

#include <gtk/gtk.h>

#include <mutex>

namespace platform {
namespace {

std::once_flag opened;
bool isOpen = false;

}  // namespace

bool OpenDesktop() {
  std::call_once(opened, [] {
    gdk_set_allowed_backends("x11");
    isOpen = gtk_init_check(nullptr, nullptr);
  });
  return isOpen;
}

bool DesktopIsOpen() { return isOpen; }

}  // namespace platform
