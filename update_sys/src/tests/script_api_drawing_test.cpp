/*
 * Runs drawing calls as script text and checks what they leave in the renderer's own objects. A
 * draw call adds an item to the draw list, with images and text cut to the clip set before it, and
 * the frame test puts such a call between OnBeginRender and OnEndRender to get pixels. The Lua
 * state and the host last for a whole test, so the clip and the queued items carry over from one
 * Run to the next.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/script_api_fixture.h"

namespace {

using ScriptApiDrawing = ScriptApiTest;

TEST_F(ScriptApiDrawing, BlendModeIsHeldToTheModesThereAre) {
  // Numbers outside 0 to 8 move to the nearer end, so -3 gives 0 and 12 gives 8. A string is not
  // converted: '7' counts as absent and gives 0.
  const std::vector<std::pair<std::string, int>> cases = {
      {"SetAlphaType(-3)", 0}, {"SetAlphaType(12)", 8}, {"SetAlphaType(5)", 5},
      {"SetAlphaType()", 0},   {"SetAlphaType('7')", 0}, {"SetAlphaType(8)", 8},
  };
  for (const auto& [call, mode] : cases) {
    // 3 is none of the expected modes, so a call that left the state alone would fail here.
    host().list.State().blendMode = 3;
    ASSERT_EQ(Run(call), "") << call;
    EXPECT_EQ(host().list.State().blendMode, mode) << call;
  }
}

TEST_F(ScriptApiDrawing, DrawImgClipsToTheClipRectangleAndShiftsTheSource) {
  // SetClip takes a corner and a size, DrawImg two corners. The clip therefore spans 10 to 110 by
  // 10 to 60, and the source shifts by what is cut off at the left and top: 10 - (-5) = 15 and 10
  // - 0 = 10.
  ASSERT_EQ(Run("SetClip(10, 10, 100, 50) DrawImg('pic.tga', -5, 0, 200, 200, 0.5)"), "");
  ASSERT_EQ(host().list.GetPos(), 1);
  const DrawItem& item = host().list.GetItem(0);
  EXPECT_EQ(item.kind, DrawItem::kImage);
  EXPECT_EQ(item.area, (CRect{10, 10, 110, 60}));
  EXPECT_EQ(item.sourceX, 15);
  EXPECT_EQ(item.sourceY, 10);
  EXPECT_STREQ(item.name, "pic.tga");
  EXPECT_FLOAT_EQ(item.alpha, 0.5f);
}

TEST_F(ScriptApiDrawing, ClipSumsAtTheEndOfTheIntRangeDoNotWrap) {
  // CL + CW is past INT_MAX: the clip's right edge is the range's end, not a negative number.
  ASSERT_EQ(Run("SetClip(2147483000, 0, 2000, 100) DrawImg('a', 2147483000, 0, 2147483647, 50, 1)"), "");
  ASSERT_EQ(host().list.GetPos(), 1);
  EXPECT_EQ(host().list.GetItem(0).area, (CRect{2147483000, 0, INT_MAX, 50}));
  // The same for text.
  ASSERT_EQ(Run("DrawStr('t', 2147483000, 0, 2147483647, 50, 1)"), "");
  ASSERT_EQ(host().list.GetPos(), 2);
  EXPECT_EQ(host().list.GetItem(1).area, (CRect{2147483000, 0, INT_MAX, 50}));
  // A source offset from the lowest left edge saturates instead of overflowing.
  ASSERT_EQ(Run("SetClip(100, 0, 10, 10) DrawImg('a', -2147483648, 0, 110, 10, 1)"), "");
  ASSERT_EQ(host().list.GetPos(), 3);
  EXPECT_EQ(host().list.GetItem(2).sourceX, INT_MAX);
}

TEST_F(ScriptApiDrawing, DrawImgWithAbsentOrWrongArgumentsQueuesAnEmptyItem) {
  // Nothing to draw: no clip, zero edges. The draw list keeps the empty request, which paints nothing.
  ASSERT_EQ(Run("DrawImg() DrawImg(1, 'a', {}, nil, true, 'x')"), "");
  EXPECT_EQ(host().list.GetPos(), 2);
  EXPECT_TRUE(host().list.GetItem(0).area.IsEmpty());
  EXPECT_STREQ(host().list.GetItem(0).name, "");
  // Three more items follow the two images, so the complete frame is at index 4. It keeps its
  // rectangle as given although no clip was ever set in this test.
  ASSERT_EQ(Run("DrawFrame() DrawFrame2() DrawFrame2('skin', 1, 2, 30, 40, 1)"), "");
  ASSERT_EQ(host().list.GetPos(), 5);
  EXPECT_EQ(host().list.GetItem(4).kind, DrawItem::kFrameSkin2);
  EXPECT_EQ(host().list.GetItem(4).area, (CRect{1, 2, 30, 40}));
}

TEST_F(ScriptApiDrawing, AFrameDrawsItsImagesOntoTheBackBuffer) {
  host().images.CreateDefaultImage();
  host().images.AddArchiveImage("red.tga", SolidImage(2, 2, 0xFF0000FF));
  ASSERT_TRUE(host().backBuffer.Resize(4, 4, 0xFFFFFFFF));
  ASSERT_EQ(Run("SetClip(0, 0, 4, 4) OnBeginRender() DrawImg('red.tga', 1, 1, 3, 3, 1) OnEndRender()"), "");
  // The mask drops the top byte, so just the colour bits are compared.
  EXPECT_EQ(host().backBuffer.PixelAt(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(host().backBuffer.PixelAt(2, 2) & 0xFFFFFF, 0xFF0000u);
  // The image covers pixels 1 and 2 in both directions. Its right and bottom edges, 3, are
  // exclusive, which is why the pixel at (3, 3) keeps the background.
  EXPECT_EQ(host().backBuffer.PixelAt(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(host().backBuffer.PixelAt(3, 3), 0xFFFFFFFFu);
  // The next frame starts at position 0 again.
  ASSERT_EQ(Run("OnBeginRender()"), "");
  EXPECT_EQ(host().list.GetPos(), 0);
  EXPECT_EQ(host().list.GetPreviousCount(), 1);
}

TEST_F(ScriptApiDrawing, ImagesLoadUnloadAndExist) {
  std::filesystem::create_directory("ucfile");
  // The script asks for this file as 'notes.txt', without the folder, so FileExist has to look
  // inside ucfile as well as among the archive images.
  WriteFile("ucfile/notes.txt", "x");
  host().images.CreateDefaultImage();
  host().images.AddArchiveImage("red.tga", SolidImage(1, 1, 0xFF0000FF));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FileExist('notes.txt')", "boolean true"}, {"FileExist('red.tga')", "boolean true"},
      {"FileExist('none.tga')", "boolean false"}, {"FileExist()", "boolean false"},
      {"FileExist(5)", "boolean false"},          {"RenderLoadImg()", "nil nil"},
      {"RenderUnloadImg()", "nil nil"},
  };
  for (const auto& [call, answer] : cases) EXPECT_EQ(Answer(call), answer) << call;
  ASSERT_EQ(Run("RenderLoadImg('red.tga')"), "");
  // A surface other than the default image shows that the named image itself was loaded.
  EXPECT_NE(host().images.GetImageSurface("red.tga"), host().images.GetDefaultImage());
  // Unloaded, an archive image still exists and loads again.
  ASSERT_EQ(Run("RenderUnloadImg('red.tga')"), "");
  EXPECT_EQ(Answer("FileExist('red.tga')"), "boolean true");
  ASSERT_EQ(Run("RenderLoadImg('red.tga')"), "");
  EXPECT_EQ(host().images.GetImageSurface("red.tga")->PixelAt(0, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(ScriptApiDrawing, GetKeyStateAnswersWhetherTheKeyIsHeld) {
  desktop.SetKeyDown(0x41, true);
  EXPECT_EQ(Answer("GetKeyState(65)"), "boolean true");
  EXPECT_EQ(Answer("GetKeyState(66)"), "boolean false");
  EXPECT_EQ(Answer("GetKeyState()"), "boolean false");
  // 65 is 0x41, the key held at this point, so the false answer comes from the argument being a
  // string.
  EXPECT_EQ(Answer("GetKeyState('65')"), "boolean false");
  desktop.SetKeyDown(0x41, false);
  EXPECT_EQ(Answer("GetKeyState(65)"), "boolean false");
  // Without a desktop no key is held.
  TheMainWindow().Attach(nullptr, nullptr);
  EXPECT_EQ(Answer("GetKeyState(65)"), "boolean false");
}

TEST_F(ScriptApiDrawing, VersionOverlayTextAndPosition) {
  ASSERT_EQ(Run("SetVersionPos(12, 34) SetVersionStr('2.0.1')"), "");
  EXPECT_EQ(host().version.GetX(), 12);
  EXPECT_EQ(host().version.GetY(), 34);
  EXPECT_EQ(host().version.GetText(), "2.0.1");
  // The overlay keeps the first 127 characters of a longer text.
  ASSERT_EQ(Run("SetVersionStr(string.rep('9', 300))"), "");
  EXPECT_EQ(host().version.GetText(), std::string(127, '9'));
  ASSERT_EQ(Run("SetVersionStr() SetVersionPos()"), "");
  EXPECT_EQ(host().version.GetText(), "");
  EXPECT_EQ(host().version.GetX(), 0);
}

}  // namespace
