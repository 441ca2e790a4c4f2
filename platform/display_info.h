// The screen the program would show its window on: the size and refresh rate of the primary
// monitor of the default display. Asked for by the system information that report mode uploads,
// which opens no window, so this service opens a display connection of its own, reads and closes
// it.
//
// Contract:
//  - The desktop libraries are loaded only when asked, so programs and tests without a display do
//    not need them: without them, or without a display to connect to, the answer is false.
//  - Safe from any thread that does not drive a desktop main loop at the same moment.
#pragma once

namespace platform {

struct DisplayMode {
  int width = 0;        // device pixels
  int height = 0;
  int refreshRate = 0;  // Hz; 0 when the display does not say
};

// Reads the primary monitor's mode (the first monitor when none is primary). False without a
// display; mode is then unchanged.
bool ReadDisplayMode(DisplayMode& mode);

}  // namespace platform
