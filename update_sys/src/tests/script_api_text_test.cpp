/*
 * Checks the text side of the script API: colour, alignment, font slots, measuring and queued
 * text. The setters write to the draw list's state or to a font slot, and later calls read from
 * there, so a setting has to come before the DrawStr or measuring call that depends on it. DrawStr
 * copies the settings into its item together with the clipped area.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script_api_fixture.h"

namespace {

using ScriptApiText = ScriptApiTest;

TEST_F(ScriptApiText, ColourChannelsAreScaledTruncatedAndHeld) {
  // Channels run from 0 to 1 and are scaled by 255 with the fraction dropped: 0.5 gives 127.5 and
  // so 0x7F, 0.999 gives 254.745 and so 0xFE. Values outside end at 0 or 0xFF, and 0/0, which is
  // not a number, gives 0. Alpha is 0xFF throughout.
  const std::vector<std::pair<std::string, uint32_t>> cases = {
      {"SetStrColor(1.5, 0.5, -1)", 0xFFFF7F00u},
      {"SetStrColor(0, 1, 0.999)", 0xFF00FFFEu},
      {"SetStrColor()", 0xFF000000u},
      {"SetStrColor('a', {}, 0/0)", 0xFF000000u},
      {"SetStrColor(1e300, -1e300, 1)", 0xFFFF00FFu},
  };
  for (const auto& [call, colour] : cases) {
    ASSERT_EQ(Run(call), "") << call;
    EXPECT_EQ(host().list.State().textColour, colour) << call;
  }
}

TEST_F(ScriptApiText, AlignmentIsStoredAsGiven) {
  // Unlike blend modes and font slots, alignment values are not held to a range.
  ASSERT_EQ(Run("SetStrAlign(2, -7)"), "");
  EXPECT_EQ(host().list.State().alignHorizontal, 2);
  EXPECT_EQ(host().list.State().alignVertical, -7);
  ASSERT_EQ(Run("SetStrAlign()"), "");
  EXPECT_EQ(host().list.State().alignHorizontal, 0);
  EXPECT_EQ(host().list.State().alignVertical, 0);
}

TEST_F(ScriptApiText, FontSlotsOutsideTheFourMeanSlotZero) {
  ASSERT_EQ(Run("SetFont(2, 20, 'Sans')"), "");
  EXPECT_EQ(host().fonts[2].GetSize(), 20);
  EXPECT_EQ(host().fonts[2].GetFaceName(), "Sans");
  ASSERT_EQ(Run("SetFont(7, 14, 'Serif')"), "");
  EXPECT_EQ(host().fonts[0].GetSize(), 14);
  EXPECT_EQ(host().fonts[0].GetFaceName(), "Serif");
  // Arguments fill the parameters from the last one: -1 is the size, 15 no face, the slot absent.
  ASSERT_EQ(Run("SetFont(-1, 15)"), "");
  EXPECT_EQ(host().fonts[0].GetSize(), -1);
  EXPECT_EQ(host().fonts[0].GetFaceName(), "");
  const std::vector<std::pair<std::string, int>> slots = {
      {"SetStrFont(3)", 3}, {"SetStrFont(4)", 0}, {"SetStrFont(-1)", 0}, {"SetStrFont(2147483647)", 0},
      {"SetStrFont(1)", 1}, {"SetStrFont()", 0},
  };
  // The calls share one state, so slot 4 coming after slot 3 shows that a bad number selects slot
  // 0 and does not leave the old choice in place.
  for (const auto& [call, slot] : slots) {
    ASSERT_EQ(Run(call), "") << call;
    EXPECT_EQ(host().list.State().fontSlot, slot) << call;
  }
}

TEST_F(ScriptApiText, MeasuresUseTheCurrentSlot) {
  ASSERT_EQ(Run("SetFont(1, 40, 'Sans') SetFont(0, 10, 'Sans')"), "");
  // The answer looks like "number 12"; dropping its first 7 characters leaves the digits for stoi.
  // No slot was chosen yet, so this measures slot 0.
  const int small = std::stoi(Answer("GetStrHeight('Wg')").substr(7));
  ASSERT_EQ(Run("SetStrFont(1)"), "");
  const int large = std::stoi(Answer("GetStrHeight('Wg')").substr(7));
  EXPECT_GT(small, 0);
  EXPECT_GT(large, small);
  EXPECT_GT(std::stoi(Answer("GetStrWidth('Wg')").substr(7)), 0);
  // A slot never made measures nothing; so do absent and wrong texts.
  ASSERT_EQ(Run("SetStrFont(3)"), "");
  EXPECT_EQ(Answer("GetStrWidth('Wg')"), "number 0");
  // Back to a slot that has a font, so that the zeros below come from the texts and not from an
  // empty slot.
  ASSERT_EQ(Run("SetStrFont(1)"), "");
  EXPECT_EQ(Answer("GetStrWidth()"), "number 0");
  EXPECT_EQ(Answer("GetStrWidth({})"), "number 0");
  EXPECT_EQ(Answer("GetStrWidth('')"), "number 0");
}

TEST_F(ScriptApiText, DrawStrQueuesTheClippedRectangleWithItsLayout) {
  ASSERT_EQ(Run("SetClip(10, 10, 100, 50) SetStrAlign(1, 2) SetStrColor(1, 0, 0) SetStrFont(2)"
                "DrawStr('hello', 0, 20, 300, 40, 0.25)"),
            "");
  ASSERT_EQ(host().list.GetPos(), 1);
  const DrawItem& item = host().list.GetItem(0);
  EXPECT_EQ(item.kind, DrawItem::kText);
  // Each edge is the tighter of clip and request: 10 over 0, 20 over 10, 110 under 300, 40 under
  // 60.
  EXPECT_EQ(item.area, (CRect{10, 20, 110, 40}));
  // For text the source fields keep the requested left and top, not a shift as for images. With
  // the layout edges they preserve the whole unclipped rectangle.
  EXPECT_EQ(item.sourceX, 0);
  EXPECT_EQ(item.sourceY, 20);
  EXPECT_EQ(item.layoutRight, 300);
  EXPECT_EQ(item.layoutBottom, 40);
  EXPECT_STREQ(item.name, "hello");
  EXPECT_EQ(static_cast<uint32_t>(item.mode), 0xFFFF0000u);
  EXPECT_EQ(item.alignHorizontal, 1);
  EXPECT_EQ(item.alignVertical, 2);
  EXPECT_EQ(item.fontSlot, 2);
  EXPECT_FLOAT_EQ(item.alpha, 0.25f);
}

TEST_F(ScriptApiText, DrawStrQueuesNothingWithoutTextOrArea) {
  const std::vector<std::string> calls = {
      "DrawStr('', 0, 0, 50, 50, 1)",         // empty text
      "DrawStr('x', 200, 200, 300, 300, 1)",  // wholly outside the clip
      "DrawStr('x', 0, 0, 10, 50, 1)",        // touches the clip's left edge only
      "DrawStr()",                            // nothing given
      "DrawStr(5, 0, 0, 50, 50, 1)",          // a number is no text
      "DrawStr('x', 40, 40, 20, 20, 1)",      // reversed rectangle
  };
  // The clip outlasts this Run and covers 10 to 110 by 10 to 60. The last rectangle lies inside it
  // and is dropped for being reversed.
  ASSERT_EQ(Run("SetClip(10, 10, 100, 50)"), "");
  for (const std::string& call : calls) {
    ASSERT_EQ(Run(call), "") << call;
    EXPECT_EQ(host().list.GetPos(), 0) << call;
  }
}

}  // namespace
