// PresentToWindow: one paint of the main window. The version overlay is added onto the back
// buffer and the whole back buffer is shown 1:1 at the window's top-left corner through the
// platform's presentation service (platform/desktop/presenter.h).
//
// Contract:
//  - The back buffer keeps its own size; a window of another size shows it at 0, 0 as it is.
//  - A back buffer that cannot be shown is a failed assertion (the window layer's paint
//    handler catches it); an empty back buffer shows nothing.
#pragma once

namespace platform {
struct PaintTarget;
}
class CDevice2D;
class CVersionOverlay;

// Blends the overlay onto backBuffer and presents it on target; true.
bool PresentToWindow(CDevice2D& backBuffer, const CVersionOverlay& overlay, platform::PaintTarget* target);
