/*
 * Copies part or all of the root window into a pixbuf, then writes it as PNG or reads one colour
 * from it. Both entry points check for a default display before they ask the root window for its
 * size, and release the pixbuf once they are done with it.
 */
#include "platform/desktop/screen_capture.h"

#include <gdk/gdk.h>

namespace platform {

namespace {

// The root window's pixels of a rectangle, or null.
GdkPixbuf* Grab(int x, int y, int width, int height) {
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr || width <= 0 || height <= 0) return nullptr;
  return gdk_pixbuf_get_from_window(root, x, y, width, height);
}

}  // namespace

bool SaveScreenPng(const char* path) {
  if (path == nullptr || gdk_display_get_default() == nullptr) return false;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = Grab(0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (shot == nullptr) return false;
  const bool saved = gdk_pixbuf_save(shot, path, "png", nullptr, nullptr) != FALSE;
  g_object_unref(shot);
  return saved;
}

bool ReadScreenPixel(int x, int y, uint32_t& rgb) {
  if (gdk_display_get_default() == nullptr) return false;
  GdkWindow* root = gdk_get_default_root_window();
  // The far edges are exclusive: on an 800-pixel-wide screen the last x is 799.
  if (x < 0 || y < 0 || x >= gdk_window_get_width(root) || y >= gdk_window_get_height(root)) return false;
  GdkPixbuf* shot = Grab(x, y, 1, 1);
  if (shot == nullptr) return false;
  const guchar* p = gdk_pixbuf_read_pixels(shot);
  // Bytes 0x33, 0x66, 0x99 become 0x336699.
  rgb = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  g_object_unref(shot);
  return true;
}

}  // namespace platform
