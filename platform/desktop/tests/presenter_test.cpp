/*
 * Checks how PresentPixels copies a frame of 32-bit pixels to a window, with a cairo image surface
 * in memory standing as the window, so no display is needed. The fixture paints the surface blue
 * before each test, so blue found afterwards marks the places the frame did not reach.
 */
#include "platform/desktop/presenter.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

// A 30 x 20 window surface of opaque blue, painted through a cairo context as a draw handler is.
class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 20);
    cr = cairo_create(window);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
  }
  void TearDown() override {
    cairo_destroy(cr);
    cairo_surface_destroy(window);
  }
  PaintTarget* Target() { return reinterpret_cast<PaintTarget*>(cr); }
  uint32_t At(int x, int y) {
    cairo_surface_flush(window);
    const unsigned char* data = cairo_image_surface_get_data(window);
    // The stride counts bytes, so the row is found on the byte pointer before the cast to pixels.
    // RGB24 leaves the top byte unused, hence the mask.
    return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(window))[x] & 0xFFFFFF;
  }
  cairo_surface_t* window = nullptr;
  cairo_t* cr = nullptr;
};

TEST_F(PresenterTest, ShowsTheFrameAtTheTopLeftIgnoringItsAlphaByte) {
  std::vector<uint32_t> frame(10 * 5, 0x00FF0000);  // red, alpha byte 0
  frame[1 * 10 + 2] = 0x7F00FF00;
  ASSERT_TRUE(PresentPixels(Target(), frame.data(), 10, 5));
  EXPECT_EQ(At(0, 0), 0xFF0000u);
  EXPECT_EQ(At(9, 4), 0xFF0000u);
  EXPECT_EQ(At(2, 1), 0x00FF00u);
  EXPECT_EQ(At(10, 0), 0x0000FFu);  // the rest of the window is left alone
  EXPECT_EQ(At(0, 5), 0x0000FFu);
}

TEST_F(PresenterTest, NoTargetFailsAndAnEmptyFrameShowsNothing) {
  const uint32_t pixel = 0;
  EXPECT_FALSE(PresentPixels(nullptr, &pixel, 1, 1));
  EXPECT_FALSE(PresentPixels(Target(), nullptr, 1, 1));
  // A 0 x 0 frame has no pixels to read, so null is accepted here but not for the 1 x 1 frame
  // above.
  EXPECT_TRUE(PresentPixels(Target(), nullptr, 0, 0));
  EXPECT_EQ(At(0, 0), 0x0000FFu);
}

}  // namespace
}  // namespace platform
