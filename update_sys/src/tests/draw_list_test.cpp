/*
 * Checks a draw list that repaints only where a frame differs from the one before it. A frame's
 * requests are gathered between a begin and an end call; the end call compares them slot by slot
 * with the previous frame, joins the changed areas and draws into the back buffer. Many tests
 * therefore run in pairs of frames: the first fills the list, the buffer is then painted over with
 * a sentinel, and the pixels that lose the sentinel in the second show what was redrawn. The list
 * carries its state from frame to frame, so the order of frames within a test matters.
 */
#include "render/draw_list.h"

#include <gtest/gtest.h>

#include <string>

#include "render/image_cache.h"
#include "render/render_font.h"
#include "tests/device_2d_fixture.h"

namespace {

constexpr uint32_t kSentinel = 0xFF123456;
constexpr uint32_t kBackground = 0xFF202020;
constexpr uint32_t kDot = 0xFFC0C0C0;
constexpr uint32_t kOther = 0xFF00FF00;
const CRect kScreen{0, 0, 40, 30};

// A 40 x 30 back buffer, a cache holding a background, a dot and another image (as if decoded
// from the skin archive), and four font slots that were never created (texts draw nothing).
class DrawListTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    images.CreateDefaultImage();
    images.AddArchiveImage("bg.bmp", SolidImage(1, 1, 0x202020FF));
    images.AddArchiveImage("dot.bmp", SolidImage(1, 1, 0xC0C0C0FF));
    // Image colours have alpha in the lowest byte, target pixels in the highest: 0x00FF00FF here
    // is read back as 0xFF00FF00, the value of kOther.
    images.AddArchiveImage("other.bmp", SolidImage(1, 1, 0x00FF00FF));
    // Columns 0..3 of the stripes carry the blue values 1..4.
    images.AddArchiveImage("stripes.bmp", MakeImage(4, 1, [](int x, int) { return uint32_t(x + 1) << 8 | 0xFF; }));
    ASSERT_TRUE(back.Resize(40, 30, kSentinel));
  }

  // One frame: the requests that add makes, then the drawing.
  template <typename Add>
  void Frame(Add add) {
    list.BeginRenderFrame();
    add();
    list.EndRenderFrame(back, images, fonts);
  }
  // The background and a dot of 4 x 4 at x, y.
  void BackgroundAndDot(int x, int y, const char* dot = "dot.bmp") {
    list.AddDrawImg(0, 0, 40, 30, "bg.bmp", 0, 0, 1.0f);
    list.AddDrawImg(x, y, 4, 4, dot, 0, 0, 1.0f);
  }
  // Paints the back buffer over so that what the next frame draws shows.
  void Mark() {
    back.Clear(kSentinel);
    // Reset after the fill, so that a later IsDirty tells of the next frame's drawing alone.
    back.ClearDirty();
  }

  CImageCache images;
  CDevice2D back;
  CRenderFont fonts[CDrawList::kFontSlots];
  CDrawList list;
};

TEST_F(DrawListTest, TheFirstFramePaintsEveryItem) {
  Frame([&] { BackgroundAndDot(2, 2); });
  EXPECT_EQ(list.GetChangedCount(), 2);
  // Rects are left, top, right, bottom with the last two exclusive, so the 4 x 4 dot at 2,2 covers
  // {2, 2, 6, 6}.
  EXPECT_EQ(PixelsOtherThan(back, {2, 2, 6, 6}, kDot), "");
  EXPECT_EQ(PixelsOtherThan(back, {6, 0, 40, 30}, kBackground), "");
}

TEST_F(DrawListTest, ARepeatedFramePaintsNothing) {
  Frame([&] { BackgroundAndDot(2, 2); });
  Mark();
  Frame([&] { BackgroundAndDot(2, 2); });
  EXPECT_EQ(list.GetChangedCount(), 0);
  EXPECT_FALSE(back.IsDirty());
  EXPECT_EQ(PixelsOtherThan(back, kScreen, kSentinel), "");
}

// The old area {2, 2, 6, 6} and the new one {20, 10, 24, 14} join into {2, 2, 24, 14}. Only the
// dot counts as changed, yet the background has to be drawn again inside that rect, or the old dot
// would stay visible.
TEST_F(DrawListTest, AMovedItemRepaintsItsOldAndNewAreas) {
  Frame([&] { BackgroundAndDot(2, 2); });
  Mark();
  Frame([&] { BackgroundAndDot(20, 10); });
  EXPECT_EQ(list.GetChangedCount(), 1);
  EXPECT_EQ(list.GetDirtyRect(), (CRect{2, 2, 24, 14}));
  EXPECT_EQ(PixelsOtherThan(back, {2, 2, 20, 10}, kBackground), "");  // the old dot is gone
  EXPECT_EQ(PixelsOtherThan(back, {20, 10, 24, 14}, kDot), "");
  EXPECT_EQ(PixelsOtherThan(back, {24, 0, 40, 30}, kSentinel), "");   // outside the changed area
  EXPECT_EQ(PixelsOtherThan(back, {0, 14, 24, 30}, kSentinel), "");
}

TEST_F(DrawListTest, AnItemReplacedByAnotherNameOrKindRepaintsTheOldArea) {
  Frame([&] { BackgroundAndDot(2, 2); });
  Mark();
  Frame([&] { BackgroundAndDot(20, 10, "other.bmp"); });
  EXPECT_EQ(PixelsOtherThan(back, {2, 2, 6, 6}, kBackground), "");
  EXPECT_EQ(PixelsOtherThan(back, {20, 10, 24, 14}, kOther), "");

  Mark();
  Frame([&] {
    list.AddDrawImg(0, 0, 40, 30, "bg.bmp", 0, 0, 1.0f);
    // The name in the slot stays "other.bmp" and only the kind of request changes from image to
    // text. The font slot draws nothing, so the background must show where the image was.
    list.AddDrawStr("other.bmp", {30, 20, 34, 24}, {30, 20, 34, 24}, 1.0f);
  });
  EXPECT_EQ(PixelsOtherThan(back, {20, 10, 24, 14}, kBackground), "");
}

TEST_F(DrawListTest, AnItemIsComparedOnlyWithThePreviousFrame) {
  Frame([&] { BackgroundAndDot(2, 2); });
  Frame([&] { list.AddDrawImg(0, 0, 40, 30, "bg.bmp", 0, 0, 1.0f); });
  // The background is the same as before and the dot that was left out is not counted, so a
  // shorter frame can report no change.
  EXPECT_EQ(list.GetChangedCount(), 0);
  Mark();
  // The dot's slot still holds the dot of two frames ago; it is new to this frame all the same.
  Frame([&] { BackgroundAndDot(2, 2); });
  EXPECT_EQ(list.GetChangedCount(), 1);
  EXPECT_EQ(PixelsOtherThan(back, {2, 2, 6, 6}, kDot), "");
}

TEST_F(DrawListTest, ARepaintKeepsTheTilingPhaseOfEachImage) {
  const auto frame = [&](int dotX) {
    Frame([&] {
      list.AddDrawImg(0, 0, 40, 30, "stripes.bmp", 1, 0, 1.0f);
      list.AddDrawImg(dotX, 5, 3, 3, "dot.bmp", 0, 0, 1.0f);
    });
  };
  frame(10);
  Mark();
  frame(21);
  for (int x = 10; x < 13; ++x) {
    // The image starts at source column 1, so target column x shows source column (1 + x) % 4,
    // whose blue value is one higher: x = 10, 11, 12 give 4, 1, 2. The repainted area begins at x
    // = 10; tiling that restarted at its edge would give 2 there instead of 4.
    EXPECT_EQ(back.PixelAt(x, 6), 0xFF000000u | uint32_t((1 + x) % 4 + 1)) << x;
  }
}

TEST_F(DrawListTest, TextColourAndFontSlotAreNotComparedTheOtherTextFieldsAre) {
  struct Change {
    const char* what;
    void (*apply)(CDrawState&, std::string&, CRect&, CRect&, float&);
    int changed;
  };
  const Change changes[] = {
      {"colour", [](CDrawState& s, std::string&, CRect&, CRect&, float&) { s.textColour = 0xFF00FF00; }, 0},
      {"font slot", [](CDrawState& s, std::string&, CRect&, CRect&, float&) { s.fontSlot = 2; }, 0},
      {"text", [](CDrawState&, std::string& t, CRect&, CRect&, float&) { t = "hello!"; }, 1},
      {"item", [](CDrawState&, std::string&, CRect& i, CRect&, float&) { i.right = 9; }, 1},
      {"layout", [](CDrawState&, std::string&, CRect&, CRect& l, float&) { l.bottom = 21; }, 1},
      {"horizontal", [](CDrawState& s, std::string&, CRect&, CRect&, float&) { s.alignHorizontal = 1; }, 1},
      {"vertical", [](CDrawState& s, std::string&, CRect&, CRect&, float&) { s.alignVertical = 2; }, 1},
      {"alpha", [](CDrawState&, std::string&, CRect&, CRect&, float& a) { a = 0.5f; }, 1},
  };
  for (const Change& change : changes) {
    // A fresh list for each case keeps one case's state and previous frame from affecting the
    // next.
    CDrawList fresh;
    std::string text = "hello";
    CRect item{0, 0, 10, 10};
    CRect layout{0, 0, 20, 20};
    float alpha = 1.0f;
    const auto frame = [&] {
      fresh.BeginRenderFrame();
      fresh.AddDrawStr(text.c_str(), item, layout, alpha);
      fresh.EndRenderFrame(back, images, fonts);
    };
    frame();
    // The change is made between the frames, before the next BeginRenderFrame. The alignment cases
    // count as changed only because that call leaves the state as it was set.
    change.apply(fresh.State(), text, item, layout, alpha);
    frame();
    EXPECT_EQ(fresh.GetChangedCount(), change.changed) << change.what;
  }
}

TEST_F(DrawListTest, ImageRequestsCompareBlendModeAndSourceOffsets) {
  Frame([&] { list.AddDrawImg(0, 0, 4, 4, "dot.bmp", 0, 0, 1.0f); });
  // Each frame from here on differs from its predecessor in one field: first the blend mode, then
  // the source x. The blend mode stays at 5 for the third frame, so the offset alone accounts for
  // its change.
  list.State().blendMode = 5;
  Frame([&] { list.AddDrawImg(0, 0, 4, 4, "dot.bmp", 0, 0, 1.0f); });
  EXPECT_EQ(list.GetChangedCount(), 1);
  Frame([&] { list.AddDrawImg(0, 0, 4, 4, "dot.bmp", 1, 0, 1.0f); });
  EXPECT_EQ(list.GetChangedCount(), 1);
  EXPECT_EQ(list.GetChangedItem(0).sourceX, 1);
}

// A request of zero width still takes a slot and is compared like the others: new in the first
// frame, unchanged in the second. Requests after it would keep their slots.
TEST_F(DrawListTest, AnEmptyImageRequestStaysInTheListButDrawsNothing) {
  Frame([&] { list.AddDrawImg(5, 5, 0, 10, "dot.bmp", 0, 0, 1.0f); });
  EXPECT_EQ(list.GetPos(), 1);
  EXPECT_EQ(list.GetChangedCount(), 1);
  EXPECT_EQ(PixelsOtherThan(back, kScreen, kSentinel), "");
  Frame([&] { list.AddDrawImg(5, 5, 0, 10, "dot.bmp", 0, 0, 1.0f); });
  EXPECT_EQ(list.GetChangedCount(), 0);
}

TEST_F(DrawListTest, RequestsPastTheTwoHundredthOfAFrameAreDropped) {
  Frame([&] {
    // The remainder keeps x within the 40 pixels of the buffer, so the items past the limit are
    // dropped for their number and not for their place.
    for (int i = 0; i < CDrawList::kMaxItems + 5; ++i) list.AddDrawImg(i % 40, 0, 1, 1, "dot.bmp", 0, 0, 1.0f);
  });
  EXPECT_EQ(list.GetPos(), CDrawList::kMaxItems);
  EXPECT_EQ(list.GetChangedCount(), CDrawList::kMaxItems);
  Frame([&] { BackgroundAndDot(2, 2); });
  // The count starts again with the next frame, so a full list does not block later requests.
  EXPECT_EQ(list.GetPos(), 2);
}

// The first name has 65 bytes. A plain cut at 63 would keep byte 62, the first half of the
// two-byte character, so the whole character goes and 62 bytes remain. The second name has
// single-byte characters only and keeps the full 63.
TEST_F(DrawListTest, NamesAreCutToSixtyThreeBytesAtACharacterBoundary) {
  const std::string split = std::string(62, 'a') + "\xD6\xD0" + "b";  // a GBK character at 62..63
  Frame([&] {
    list.AddDrawImg(0, 0, 1, 1, split.c_str(), 0, 0, 1.0f);
    // The temporary string is gone after this statement, so the list needs its own copy of the
    // name for the check below.
    list.AddDrawImg(0, 0, 1, 1, std::string(70, 'b').c_str(), 0, 0, 1.0f);
  });
  EXPECT_EQ(std::string(list.GetItem(0).name), std::string(62, 'a'));
  EXPECT_EQ(std::string(list.GetItem(1).name), std::string(63, 'b'));
}

TEST_F(DrawListTest, AnImageThatCannotBeLoadedIsDrawnAsTheDefaultImage) {
  Frame([&] { list.AddDrawImg(0, 0, 3, 2, "nowhere.bmp", 0, 0, 1.0f); });
  // Magenta over the full 3 x 2 area shows that the default image takes the place and size of the
  // request.
  EXPECT_EQ(PixelsOtherThan(back, {0, 0, 3, 2}, 0xFFFF00FF), "");
}

}  // namespace
