#include "platform/display_info.h"

#include <dlfcn.h>
#include <gdk/gdk.h>

#include <cstdlib>

namespace platform {
namespace {

// The few GDK entries this service calls, resolved from the library loaded at run time; the
// types come from GDK's own declarations.
struct Gdk {
  decltype(&gdk_display_open) displayOpen;
  decltype(&gdk_display_close) displayClose;
  decltype(&gdk_display_get_primary_monitor) primaryMonitor;
  decltype(&gdk_display_get_monitor) monitor;
  decltype(&gdk_monitor_get_geometry) geometry;
  decltype(&gdk_monitor_get_scale_factor) scaleFactor;
  decltype(&gdk_monitor_get_refresh_rate) refreshRate;
};

template <class T>
bool Resolve(void* library, const char* name, T& entry) {
  entry = reinterpret_cast<T>(dlsym(library, name));
  return entry != nullptr;
}

// The library stays loaded once it was: GDK registers types with GLib that cannot be unloaded.
const Gdk* LoadGdk() {
  static const Gdk* loaded = [] () -> const Gdk* {
    void* library = dlopen("libgdk-3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Gdk gdk;
    const bool complete = Resolve(library, "gdk_display_open", gdk.displayOpen) &&
                          Resolve(library, "gdk_display_close", gdk.displayClose) &&
                          Resolve(library, "gdk_display_get_primary_monitor", gdk.primaryMonitor) &&
                          Resolve(library, "gdk_display_get_monitor", gdk.monitor) &&
                          Resolve(library, "gdk_monitor_get_geometry", gdk.geometry) &&
                          Resolve(library, "gdk_monitor_get_scale_factor", gdk.scaleFactor) &&
                          Resolve(library, "gdk_monitor_get_refresh_rate", gdk.refreshRate);
    return complete ? &gdk : nullptr;
  }();
  return loaded;
}

}  // namespace

bool ReadDisplayMode(DisplayMode& mode) {
  // Without a display name GDK would not find a display either; asking is not worth loading it.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
  const Gdk* gdk = LoadGdk();
  if (!gdk) return false;
  GdkDisplay* display = gdk->displayOpen(nullptr);
  if (!display) return false;
  GdkMonitor* monitor = gdk->primaryMonitor(display);
  if (!monitor) monitor = gdk->monitor(display, 0);
  bool read = false;
  if (monitor) {
    GdkRectangle area{};
    gdk->geometry(monitor, &area);
    const int scale = gdk->scaleFactor(monitor);
    mode.width = area.width * (scale > 0 ? scale : 1);
    mode.height = area.height * (scale > 0 ? scale : 1);
    mode.refreshRate = gdk->refreshRate(monitor) / 1000;  // GDK counts millihertz
    read = true;
  }
  gdk->displayClose(display);
  return read;
}

}  // namespace platform
