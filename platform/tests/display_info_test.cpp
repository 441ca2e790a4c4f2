#include "platform/display_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Runs action with the display names taken away, and puts them back.
template <class Action>
void WithoutDisplay(Action action) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (value) saved[i] = value;
    unsetenv(names[i]);
  }
  action();
  for (int i = 0; i < 2; ++i)
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
}

TEST(DisplayInfo, NoDisplayNoMode) {
  WithoutDisplay([] {
    platform::DisplayMode mode;
    mode.width = 7;
    EXPECT_FALSE(platform::ReadDisplayMode(mode));
    EXPECT_EQ(mode.width, 7);
  });
}

TEST(DisplayInfo, TheVirtualScreenHasASize) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display to read";
#if defined(__SANITIZE_ADDRESS__)
  // Opening a display makes GDK probe the GL driver, which Mesa loads and unloads again, leaving
  // an allocation LeakSanitizer can no longer name or suppress.
  GTEST_SKIP() << "the GL driver's leak cannot be told apart under LeakSanitizer";
#endif
  platform::DisplayMode mode;
  ASSERT_TRUE(platform::ReadDisplayMode(mode));
  EXPECT_GT(mode.width, 0);
  EXPECT_GT(mode.height, 0);
  EXPECT_GE(mode.refreshRate, 0);
}

}  // namespace
