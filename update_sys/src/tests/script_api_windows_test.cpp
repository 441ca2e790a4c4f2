/*
 * Runs script calls through the fixture's Run and Answer, then checks what they did to a headless
 * desktop and to the host's list of web page requests. Run is expected to give back an empty text,
 * while Answer gives the type and value of an expression. The window calls act on one main window,
 * so a test has to create it before it can read a geometry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script_api_fixture.h"

namespace {

using platform::WindowGeometry;

class ScriptApiWindows : public ScriptApiTest {
 protected:
  platform::HeadlessWindow* Window() {
    // Null while the desktop has no window, otherwise the last one in its list.
    return desktop.Windows().empty() ? nullptr : desktop.Windows().back();
  }
  // GetWindow() is dereferenced without a null check, so a window must have been created first.
  WindowGeometry Geometry() { return TheMainWindow().GetWindow()->GetGeometry(); }
};

TEST_F(ScriptApiWindows, CreateCentreMoveResizeAndMinimise) {
  EXPECT_EQ(Answer("WindowCreate(5, 6, 640, 480, true)"), "boolean true");
  // The last argument asks for centring, which overrides the place 5, 6: on a 1024 by 768 screen,
  // (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144.
  EXPECT_EQ(Geometry(), (WindowGeometry{192, 144, 640, 480}));
  ASSERT_EQ(Run("WindowSetPos(-20, 30)"), "");
  EXPECT_EQ(Geometry(), (WindowGeometry{-20, 30, 640, 480}));
  ASSERT_EQ(Run("WindowResize(300, 200)"), "");
  EXPECT_EQ(Geometry(), (WindowGeometry{-20, 30, 300, 200}));
  ASSERT_EQ(Run("WindowCenter()"), "");
  // Centring works from the current size: (1024 - 300) / 2 = 362 and (768 - 200) / 2 = 284.
  EXPECT_EQ(Geometry(), (WindowGeometry{362, 284, 300, 200}));
  EXPECT_FALSE(Window()->IsIconified());
  ASSERT_EQ(Run("WindowMini()"), "");
  EXPECT_TRUE(Window()->IsIconified());
  EXPECT_EQ(Answer("WindowCreate(7, 8, 100, 50, false)"), "boolean true");
  EXPECT_EQ(Geometry(), (WindowGeometry{7, 8, 100, 50}));
  // A second WindowCreate must not leave two windows on the desktop.
  EXPECT_EQ(desktop.Windows().size(), 1u);
}

TEST_F(ScriptApiWindows, CentringWithoutAScreenSizeKeepsThePlace) {
  ASSERT_EQ(Answer("WindowCreate(5, 6, 640, 480, false)"), "boolean true");
  desktop.SetScreenSize(0, 0);
  ASSERT_EQ(Run("WindowCenter()"), "");
  EXPECT_EQ(Geometry(), (WindowGeometry{5, 6, 640, 480}));
  // Odd starting values show that a failed GetScreenSize leaves its outputs untouched.
  int width = 1, height = 2;
  EXPECT_FALSE(GetScreenSize(width, height));
  EXPECT_EQ(width, 1);
  EXPECT_EQ(height, 2);
  desktop.SetScreenSize(1920, 1080);
  EXPECT_TRUE(GetScreenSize(width, height));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
}

TEST_F(ScriptApiWindows, AbsentOrWrongArgumentsMakeNoWindowAndBreakNone) {
  // A window without area is refused, and the one that stands is kept.
  EXPECT_EQ(Answer("WindowCreate()"), "boolean false");
  EXPECT_EQ(Answer("WindowCreate(1, 2, 0, 480, false)"), "boolean false");
  EXPECT_EQ(Answer("WindowCreateFromImg()"), "boolean false");
  EXPECT_EQ(Answer("WindowCreateFromImg(0, 0, 'missing.tga', false)"), "boolean false");
  EXPECT_TRUE(desktop.Windows().empty());
  // Without a main window the others do nothing.
  ASSERT_EQ(Run("WindowMini() WindowCenter() WindowSetPos(1, 2) WindowResize(3, 4) WindowSetPos() "
                "WindowResize('a', {})"),
            "");
  EXPECT_EQ(TheMainWindow().GetWindow(), nullptr);
  ASSERT_EQ(Answer("WindowCreate(10, 20, 64, 48, false)"), "boolean true");
  EXPECT_EQ(Answer("WindowCreate(0, 0, -5, 48, true)"), "boolean false");
  ASSERT_EQ(Run("WindowResize() WindowResize(-1, 10)"), "");
  EXPECT_EQ(Geometry(), (WindowGeometry{10, 20, 64, 48}));
  ASSERT_EQ(Run("WindowSetPos()"), "");
  // Absent coordinates count as 0, and 0, 0 is a valid place, so the window moves; absent sizes
  // above were refused for having no area.
  EXPECT_EQ(Geometry(), (WindowGeometry{0, 0, 64, 48}));
}

TEST_F(ScriptApiWindows, AWindowShapedLikeAnArchiveImage) {
  // Two columns of three rows with a hole in the middle of the top row.
  host().images.AddArchiveImage("shape.tga", MakeImage(3, 2, [](int x, int y) {
                                  return x == 1 && y == 0 ? 0u : 0x102030FFu;
                                }));
  EXPECT_EQ(Answer("WindowCreateFromImg(4, 5, 'shape.tga', false)"), "boolean true");
  EXPECT_EQ(Geometry(), (WindowGeometry{4, 5, 3, 2}));
  // Rectangles are left, top, right, bottom with the last two exclusive: the top row splits around
  // x = 1 into 0..1 and 2..3, and the full second row is one piece.
  EXPECT_EQ(Window()->Shape(),
            (std::vector<platform::ShapeRect>{{0, 0, 1, 1}, {2, 0, 3, 1}, {0, 1, 3, 2}}));
}

TEST_F(ScriptApiWindows, WebPagesGoToTheRenderer) {
  ASSERT_EQ(Run("ShowWeb('news', 10, 20, 300, 200, 'http://127.0.0.1/a') "
                "ShowWeb2('shop', 1, 2, 3, 4, 'http://127.0.0.1/b', 7) "
                "ChangeUrl('news', 'http://127.0.0.1/c') HideWeb('shop')"),
            "");
  ASSERT_EQ(Run("ShowWeb() ShowWeb2(1, 2) ChangeUrl() HideWeb({})"), "");
  const std::vector<std::string> expected = {
      "show 'news' 10 20 300 200 'http://127.0.0.1/a' 0",
      "show 'shop' 1 2 3 4 'http://127.0.0.1/b' 7",
      "change 'news' 'http://127.0.0.1/c'",
      "hide 'shop'",
      "show '' 0 0 0 0 '' 0",
      // Arguments fill the parameters from the last one: 1 is no address, 2 is the style.
      "show '' 0 0 0 0 '' 2",
      "change '' ''",
      "hide ''",
  };
  EXPECT_EQ(host().web, expected);
}

}  // namespace
