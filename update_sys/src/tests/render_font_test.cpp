#include "render/render_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ka_encoding_mgr.h"
#include "tests/device_2d_fixture.h"

namespace {

constexpr uint32_t kBackground = 0xFF336699;
constexpr uint32_t kRed = 0xFFFF0000;
// Opaque red blended with source alpha: 255 * 255 >> 8 in the red channel, alpha byte 0.
constexpr uint32_t kDrawnRed = 0x00FE0000;

// A font of 16 pixels in the Latin face the project installs, and a 700 x 60 surface.
class RenderFontTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    font.Create(nullptr, false, 16, "Liberation Sans");
    ASSERT_TRUE(target.Resize(700, 60, kBackground));
  }
  // Draws text in red within layout, clipped to clip; layout and clip come back as DrawText
  // leaves them.
  void Draw(const char* text, CRect& layout, CRect& clip, int horizontal = 0, int vertical = 0,
            uint32_t colour = kRed, float alpha = 1.0f) {
    font.DrawText(target, layout, clip, colour, horizontal, vertical, alpha, text);
  }
  // Pixels of area that are neither the background nor drawn, and the count of drawn ones.
  int CountDrawn(const CRect& area, uint32_t drawn = kDrawnRed) const {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) count += target.PixelAt(x, y) == drawn ? 1 : 0;
    }
    return count;
  }
  int CountOther(const CRect& area, uint32_t drawn = kDrawnRed) const {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const uint32_t p = target.PixelAt(x, y);
        count += p != drawn && p != kBackground ? 1 : 0;
      }
    }
    return count;
  }

  CRenderFont font;
  CDevice2D target;
};

TEST_F(RenderFontTest, MeasuresTextsInPixels) {
  const int width = font.GetTextWidth("Hello");
  EXPECT_GT(width, 20);
  EXPECT_LT(width, 60);
  EXPECT_GE(font.GetTextHeight("Hello"), 16);
  EXPECT_LT(font.GetTextHeight("Hello"), 26);
  EXPECT_GT(font.GetTextWidth("Hello Hello"), width);
  EXPECT_EQ(font.GetTextWidth(""), 0);
  EXPECT_LT(font.GetTextHeight("a\nb"), 2 * font.GetTextHeight("ab"));  // one line
  CRenderFont bigger;
  bigger.Create(nullptr, false, 32, "Liberation Sans");
  EXPECT_GT(bigger.GetTextWidth("Hello"), width);
}

TEST_F(RenderFontTest, ASlotNeverCreatedMeasuresNothingAndDrawsNothing) {
  CRenderFont none;
  EXPECT_EQ(none.GetTextWidth("Hello"), 0);
  EXPECT_EQ(none.GetTextHeight("Hello"), 0);
  CRect layout{0, 0, 100, 30};
  CRect clip{0, 0, 700, 60};
  none.DrawText(target, layout, clip, kRed, 0, 0, 1.0f, "Hello");
  EXPECT_EQ(PixelsOtherThan(target, {0, 0, 700, 60}, kBackground), "");
}

TEST_F(RenderFontTest, AlignmentPlacesTheTextBoxInTheLayoutRectangle) {
  const int cx = font.GetTextWidth("Hi");
  const int cy = font.GetTextHeight("Hi");
  struct Case {
    int horizontal;
    int vertical;
    int left;
    int top;
  };
  const Case cases[] = {
      {0, 0, 10, 5},
      {1, 0, 10 + (101 - cx) / 2, 5},
      {2, 0, 111 - cx, 5},
      {0, 1, 10, 5 + (50 - cy) / 2},
      {0, 2, 10, 55 - cy},
      {7, -1, 10, 5},
  };
  for (const Case& c : cases) {
    CRect layout{10, 5, 111, 55};
    CRect clip{0, 0, 700, 60};
    Draw("Hi", layout, clip, c.horizontal, c.vertical);
    EXPECT_EQ(layout, (CRect{c.left, c.top, c.left + cx, c.top + cy})) << c.horizontal << " " << c.vertical;
    EXPECT_EQ(clip, layout);
  }
}

TEST_F(RenderFontTest, TextPixelsLieInsideTheBoxAndTheBackgroundIsUntouched) {
  CRect layout{40, 10, 300, 50};
  CRect clip{0, 0, 700, 60};
  Draw("Hello, world", layout, clip, 1, 1);
  EXPECT_GT(CountDrawn(layout), 50);
  // Every pixel is the background or solid text: antialiased edges are drawn in the full
  // colour, and the box around the glyphs keeps the background exactly.
  EXPECT_EQ(CountOther({0, 0, 700, 60}), 0);
  EXPECT_EQ(CountDrawn({0, 0, 700, 60}), CountDrawn(layout));
  EXPECT_LT(CountDrawn(layout), layout.Width() * layout.Height() / 2);
}

TEST_F(RenderFontTest, TheClipCutsTheTextInPlaceAndComesBackAsTheIntersection) {
  CRect whole{20, 10, 300, 50};
  CRect everything{0, 0, 700, 60};
  Draw("Hello, world", whole, everything);
  const int cut = whole.left + 30;
  std::vector<uint32_t> unclipped(target.GetPixels(), target.GetPixels() + 700 * 60);
  const struct {
    CRect clip;
    CRect kept;  // where the clipped draw equals the unclipped one; elsewhere the background
  } cases[] = {
      {{0, 0, cut, 60}, {0, 0, cut, 60}},
      {{cut, 0, 700, 60}, {cut, 0, 700, 60}},
      {{0, 20, 700, 25}, {0, 20, 700, 25}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(target.Resize(1, 1, 0) && target.Resize(700, 60, kBackground));
    CRect layout{20, 10, 300, 50};
    CRect clip = c.clip;
    Draw("Hello, world", layout, clip);
    EXPECT_EQ(clip, Intersect(c.clip, whole));
    int wrong = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 700; ++x) {
        const bool kept = x >= c.kept.left && x < c.kept.right && y >= c.kept.top && y < c.kept.bottom;
        wrong += target.PixelAt(x, y) != (kept ? unclipped[y * 700 + x] : kBackground) ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0) << c.clip.left << "," << c.clip.top;
    EXPECT_GT(CountDrawn(c.kept), 0);
  }
}

TEST_F(RenderFontTest, AClipMissingTheBoxDrawsNothing) {
  CRect layout{20, 10, 300, 50};
  CRect clip{400, 0, 700, 60};
  Draw("Hello", layout, clip);
  EXPECT_TRUE(clip.IsEmpty());
  EXPECT_EQ(PixelsOtherThan(target, {0, 0, 700, 60}, kBackground), "");
}

TEST_F(RenderFontTest, ATextWiderThanTheGlyphBitmapIsCutAtItsEdge) {
  const std::string wide(120, 'W');
  ASSERT_GT(font.GetTextWidth(wide.c_str()), 700);
  CRect layout{0, 10, 700, 50};
  CRect clip{0, 0, 700, 60};
  Draw(wide.c_str(), layout, clip);
  EXPECT_GT(layout.Width(), CRenderFont::kGlyphSide);
  EXPECT_GT(CountDrawn({0, 0, CRenderFont::kGlyphSide, 60}), 0);
  EXPECT_EQ(CountDrawn({CRenderFont::kGlyphSide, 0, 700, 60}), 0);

  // A clip that starts past the glyph bitmap's width into the box finds nothing to draw.
  CRect shifted{-650, 10, 700, 50};
  CRect past{0, 0, 700, 60};
  ASSERT_TRUE(target.Resize(1, 1, 0) && target.Resize(700, 60, kBackground));
  Draw(wide.c_str(), shifted, past);
  EXPECT_EQ(PixelsOtherThan(target, {0, 0, 700, 60}, kBackground), "");
}

TEST_F(RenderFontTest, TheColoursAlphaIsScaledByTheDrawsAlpha) {
  struct Case {
    uint32_t colour;
    float alpha;
    uint32_t drawn;  // over black
  };
  const Case cases[] = {
      // Alpha byte 128 times 0.5 gives 64: (255 * 64) >> 8 = 63 in each channel.
      {0x80FFFFFF, 0.5f, 0x003F3F3F},
      // With alpha 1 the colour keeps its bytes: 128 gives (255 * 128) >> 8 = 127.
      {0x80FFFFFF, 1.0f, 0x007F7F7F},
      {0xFF102030, 1.0f, 0x000F1F2F},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(target.Resize(1, 1, 0) && target.Resize(700, 60, 0xFF000000));
    CRect layout{0, 0, 200, 40};
    CRect clip{0, 0, 700, 60};
    font.DrawText(target, layout, clip, c.colour, 0, 0, c.alpha, "Hello");
    int drawn = 0;
    int other = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 700; ++x) {
        const uint32_t p = target.PixelAt(x, y);
        drawn += p == c.drawn ? 1 : 0;
        other += p != c.drawn && p != 0xFF000000 ? 1 : 0;
      }
    }
    EXPECT_GT(drawn, 0) << std::hex << c.colour;
    EXPECT_EQ(other, 0) << std::hex << c.colour;
  }
}

TEST_F(RenderFontTest, TextsConvertThroughTheUnicodeEncodingWithinItsLimit) {
  const char chinese[] = "\xD6\xD0\xCE\xC4";  // two Chinese characters in GBK
  const int native = font.GetTextWidth(chinese);
  EXPECT_GT(native, 16);
  CRenderFont unicode;
  unicode.Create(ka_base::kaGetUnicodeEncoding(), false, 16, "Liberation Sans");
  EXPECT_EQ(unicode.GetTextWidth(chinese), native);
  EXPECT_GT(unicode.GetTextWidth(std::string(1023, 'i').c_str()), 0);
  EXPECT_EQ(unicode.GetTextWidth(std::string(1024, 'i').c_str()), 0);
  EXPECT_EQ(unicode.GetTextWidth("\x81"), 0);  // a cut GBK character does not convert
}

TEST_F(RenderFontTest, AFaceNameIsCutAtACharacterBoundary) {
  CRenderFont cut;
  cut.Create(nullptr, true, 16, (std::string(30, 'a') + "\xD6\xD0").c_str());
  EXPECT_EQ(cut.GetFaceName(), std::string(30, 'a'));
  EXPECT_EQ(cut.GetSize(), 16);
  cut.Create(nullptr, false, 12, "\xCB\xCE\xCC\xE5");  // a Chinese face name, converted to UTF-8
  EXPECT_EQ(cut.GetFaceName(), "\xE5\xAE\x8B\xE4\xBD\x93");
  EXPECT_GT(cut.GetTextWidth("\xD6\xD0"), 0);
}

TEST_F(RenderFontTest, BoldTextIsWider) {
  CRenderFont bold;
  bold.Create(nullptr, true, 16, "Liberation Sans");
  EXPECT_GT(bold.GetTextWidth("Hello world"), font.GetTextWidth("Hello world"));
}

}  // namespace
