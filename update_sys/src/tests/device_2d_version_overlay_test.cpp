/*
 * Checks the version text drawn in a corner of the picture and its way to the window. SetText and
 * SetPos give the text and place, CreateVersionImage builds the glyph image for a back buffer, and
 * BlendOnto or PresentToWindow adds it to the pixels. The image is a snapshot of the text at the
 * moment it was built.
 */
#include "render/version_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/window.h"
#include "render/present.h"
#include "tests/device_2d_fixture.h"

namespace {

// The overlay's rows, "#" for a glyph pixel and "." for a clear one.
std::vector<std::string> Rows(const CDevice2D& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::string row;
    // A glyph pixel must be exactly opaque white; a wrong shade shows up as ".".
    for (int x = 0; x < image.GetWidth(); ++x) row += image.PixelAt(x, y) == 0xFFFFFFFF ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

class VersionOverlayTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A dark grey rather than black, so a test can tell an untouched pixel from one that was
    // cleared.
    ASSERT_TRUE(back.Resize(100, 50, 0x00101010));
  }
  CDevice2D back;
  CVersionOverlay overlay;
};

TEST_F(VersionOverlayTest, TheDefaultTextIsTheBuiltInVersion) { EXPECT_EQ(overlay.GetText(), "1.1.1.356"); }

TEST_F(VersionOverlayTest, DigitsAndDotsAreDrawnAndOtherCharactersLeaveTheirCellEmpty) {
  // Four characters make 20 columns, 5 for each cell. The unknown "a" keeps its cell, so the 2
  // still starts at column 15.
  overlay.SetText("1.a2");
  overlay.CreateVersionImage(back);
  ASSERT_NE(overlay.GetImage(), nullptr);
  EXPECT_EQ(Rows(*overlay.GetImage()), (std::vector<std::string>{
                                           ".##............####.",
                                           "..#...............#.",
                                           "..#...............#.",
                                           "..#............####.",
                                           "..#............#....",
                                           "..#...##.......#....",
                                           "####..##.......####.",
                                       }));
}

TEST_F(VersionOverlayTest, WithoutAPositionTheOverlaySitsAtTheBottomRight) {
  overlay.SetText("1.2");
  overlay.CreateVersionImage(back);
  // Three cells of 5 make 15 columns; the overlay keeps 5 pixels from the right edge and 2 from
  // the bottom, so it starts at (80, 41).
  EXPECT_EQ(overlay.GetX(), 100 - 15 - 5);
  EXPECT_EQ(overlay.GetY(), 50 - 7 - 2);
  // A later text does not rebuild the overlay; a later position moves it.
  overlay.SetText("1.2.3.4");
  EXPECT_EQ(overlay.GetImage()->GetWidth(), 15);
  overlay.SetPos(3, 4);
  overlay.BlendOnto(back);
  // The bottom row of the 1 starts with a set pixel and its top row with a clear one. 0x10 + 0xFF
  // saturates at 0xFF.
  EXPECT_EQ(back.PixelAt(3, 4 + 6), 0x00FFFFFFu);  // a glyph pixel added to the background
  EXPECT_EQ(back.PixelAt(3, 4), 0x00101010u);      // a clear one adds nothing
  // This would be a glyph pixel at the old place, so the move leaves nothing there.
  EXPECT_EQ(back.PixelAt(80, 41 + 6), 0x00101010u);
}

TEST_F(VersionOverlayTest, AnEmptyTextMakesNoOverlayAndALongOneIsCut) {
  overlay.SetText("");
  overlay.CreateVersionImage(back);
  // GetImage is null when there is nothing to draw.
  EXPECT_EQ(overlay.GetImage(), nullptr);
  overlay.SetText(std::string(200, '9').c_str());
  EXPECT_EQ(overlay.GetText().size(), CVersionOverlay::kMaxTextBytes);
}

// Keeps what a paint put on the window.
class RecordingTarget : public platform::PaintTarget {
 public:
  void PutPixels(const uint32_t* pixels, int w, int h) override {
    // Copies the pixels, so they can be checked after the paint is over.
    put.assign(pixels, pixels + static_cast<size_t>(w) * h);
    width = w;
    height = h;
  }
  std::vector<uint32_t> put;
  int width = 0;
  int height = 0;
};

TEST_F(VersionOverlayTest, APaintHandsOverTheWholeBackBufferWithTheOverlayAdded) {
  overlay.SetText("8");
  overlay.SetPos(0, 0);
  overlay.CreateVersionImage(back);
  RecordingTarget target;
  EXPECT_TRUE(PresentToWindow(back, overlay, target));
  ASSERT_EQ(target.width, 100);
  ASSERT_EQ(target.height, 50);
  EXPECT_EQ(target.put[0], 0x00FFFFFFu);          // the 8's top left pixel
  EXPECT_EQ(target.put[1 * 100 + 1], 0x00101010u);  // inside the 8
  // The last pixel of the buffer, at y * width + x, shows that all 50 rows arrived.
  EXPECT_EQ(target.put[49 * 100 + 99], 0x00101010u);

  CDevice2D empty;
  RecordingTarget none;
  EXPECT_TRUE(PresentToWindow(empty, overlay, none));
  // An empty back buffer counts as success, and no pixels reach the target.
  EXPECT_EQ(none.width, 0);
}

}  // namespace
