/*
 * Blends the version overlay into the back buffer, then hands the buffer's pixels to the paint
 * target if there are any.
 */
#include "render/present.h"

#include "platform/desktop/window.h"
#include "render/device_2d.h"
#include "render/version_overlay.h"

bool PresentToWindow(CDevice2D& backBuffer, const CVersionOverlay& overlay, platform::PaintTarget& target) {
  overlay.BlendOnto(backBuffer);
  if (backBuffer.GetPixels() != nullptr) {
    target.PutPixels(backBuffer.GetPixels(), backBuffer.GetWidth(), backBuffer.GetHeight());
  }
  return true;
}
