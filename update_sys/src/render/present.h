// PresentToWindow: one paint of the main window. The version overlay is added onto the back
// buffer and the whole back buffer is handed 1:1 to the window's paint target
// (platform/desktop/window.h), which shows it at the client area's top-left corner.
//
// Contract:
//  - The back buffer keeps its own size; a window of another size shows it at 0, 0 as it is.
//  - An empty back buffer hands nothing over.
//  - Called from the window's paint handler, on the UI thread.
#pragma once

namespace platform {
class PaintTarget;
}
class CDevice2D;
class CVersionOverlay;

// Blends the overlay onto backBuffer and puts backBuffer's pixels on target; true.
bool PresentToWindow(CDevice2D& backBuffer, const CVersionOverlay& overlay, platform::PaintTarget& target);
