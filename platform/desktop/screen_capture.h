// What the screen shows, read back: the whole screen saved as a PNG file, or the colour of one
// pixel. The end-to-end tests use it to see the launcher's window as the user would.
//
// Contract:
//  - Needs the desktop open (OpenDesktop); without it every call answers false.
//  - Coordinates are screen pixels; colours are 0xRRGGBB.
//  - UI thread only, like the rest of the desktop.
#pragma once
#include <cstdint>

namespace platform {

// Saves the whole screen to path as PNG; false when there is no desktop or the file fails.
bool SaveScreenPng(const char* path);

// The colour of the screen's pixel x, y; false off the screen or without a desktop.
bool ReadScreenPixel(int x, int y, uint32_t& rgb);

}  // namespace platform
