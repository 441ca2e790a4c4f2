#include "render/present.h"

#include "ka_assert.h"
#include "platform/desktop/presenter.h"
#include "render/device_2d.h"
#include "render/version_overlay.h"

bool PresentToWindow(CDevice2D& backBuffer, const CVersionOverlay& overlay, platform::PaintTarget* target) {
  overlay.BlendOnto(backBuffer);
  const bool presented =
      platform::PresentPixels(target, backBuffer.GetPixels(), backBuffer.GetWidth(), backBuffer.GetHeight());
  KA_ASSERT(presented);
  return true;
}
