// Saves what the X screen shows as a PNG file, through the desktop's screen capture:
//   demo_screen_shot <out.png>
#include <cstdio>

#include "platform/desktop/desktop.h"
#include "platform/desktop/screen_capture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <out.png>\n", argv[0]);
    return 2;
  }
  if (!platform::OpenDesktop()) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  return platform::SaveScreenPng(argv[1]) ? 0 : 1;
}
