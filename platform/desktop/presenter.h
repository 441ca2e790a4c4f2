// Presentation of the launcher's back buffer: the software renderer draws a frame into 32-bit
// pixels, and a window's paint handler shows them 1:1 at its top-left corner.
//
// Contract:
//  - A PaintTarget is what the window layer hands its painter for one paint: the cairo context
//    of the drawing area's draw signal, passed on as an opaque pointer.
//  - Pixels are 0xAARRGGBB values, rows top first without padding; the alpha byte is ignored
//    (the renderer's blend modes leave it 0), so the frame is opaque.
//  - Only width x height pixels are read; the rest of the window is left as it is.
//  - Call it on the thread that paints (the UI thread).
#pragma once
#include <cstdint>

namespace platform {

struct PaintTarget;

// Shows the pixels at 0, 0 of target; false when target is null or the pixels cannot be shown.
// An empty frame (no width or height) shows nothing and answers true.
bool PresentPixels(PaintTarget* target, const uint32_t* pixels, int width, int height);

}  // namespace platform
