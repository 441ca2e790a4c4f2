#include "platform/desktop/presenter.h"

#include <cairo.h>

namespace platform {

bool PresentPixels(PaintTarget* target, const uint32_t* pixels, int width, int height) {
  if (target == nullptr) return false;
  if (width <= 0 || height <= 0) return true;
  if (pixels == nullptr || width > (1 << 24)) return false;
  const int stride = width * 4;
  // RGB24 reads the same 0xXXRRGGBB words and ignores the top byte; its stride for any width
  // is exactly 4 bytes a pixel, which the back buffer's rows are.
  if (cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width) != stride) return false;
  cairo_t* cr = reinterpret_cast<cairo_t*>(target);
  // cairo never writes through a source surface; the cast only meets its signature.
  cairo_surface_t* frame = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_RGB24, width, height, stride);
  const bool made = cairo_surface_status(frame) == CAIRO_STATUS_SUCCESS;
  if (made) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_surface_destroy(frame);
  return made && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform
