// Creating the launcher's main window: a plain rectangle of a client size, or a window shaped like
// a skin image, whose pixels of value 0 are holes the desktop shows through.
//
// Contract:
//  - Both create the main window of TheMainWindow() (main_window.h), replacing one that exists,
//    and do not show it. Centring needs the screen's size; when it cannot be read, x and y stand.
//  - A shape is a list of rectangles one pixel row high per run of non-zero pixels, with
//    identical runs of the rows below merged into the first (ShapeFromPixels).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/window.h"

namespace ka_base {
class KaImage;
}

// The shape of width x height pixels (rows of width pixels; a pixel is part of it when its 32-bit
// value is not 0).
std::vector<platform::ShapeRect> ShapeFromPixels(const uint32_t* pixels, int width, int height);

// The top-left corner that centres width x height on the screen: C division, toward zero.
void CentreOnScreen(int width, int height, int& x, int& y);

// Creates the main window with a client area of width x height at x, y (or centred).
bool WindowCreateImpl(int width, int height, int x, int y, bool centre);

// Finds an image the skin archive held by its file name (null: none).
using ArchiveImageLookup = std::function<const ka_base::KaImage*(const std::string& name)>;

// Creates the main window shaped like the image name: the file "ucfile/<name>" when the engine's
// file system has it, else the archive image of that name. False when neither has it, the file
// does not decode, or no pixel of it is part of the shape.
bool WindowCreateFromImgImpl(const char* name, int x, int y, bool centre, const ArchiveImageLookup& archiveImages);
