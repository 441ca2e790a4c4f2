// The renderer's script events: every input event with its arguments and its enabled flag, the
// mouse capture, the caption hit test, the frames, and the skin-archive change raised on the UI
// thread.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "render_fixture.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

// A handler for each of the eleven events appending "<name> <arguments>;" to seen.
constexpr const char* kRecordingScript = R"(
seen = ""
local function record(name)
  _G[name] = function(...)
    local text, args = name, {...}
    for i = 1, select("#", ...) do text = text .. " " .. tostring(args[i]) end
    seen = seen .. text .. ";"
  end
end
for _, name in ipairs({"OnMouseMove", "OnMouseWheel", "OnMouseLDown", "OnMouseLUp", "OnMouseLDbClk",
                       "OnMouseRDown", "OnMouseRUp", "OnMouseRDbClk", "OnKeyDown", "OnKeyUp", "OnChar",
                       "OnStart", "OnRender", "OnStop", "OnConfigChanged"}) do
  record(name)
end
)";

// One input event: raise feeds it to the renderer, and seen is the exact text the handler of
// kRecordingScript then leaves.
struct EventCase {
  CRender::ScriptEvent event;
  std::function<void(CRender&)> raise;
  const char* seen;
};

// Each event stands here once, and the flag test relies on that, since it takes a position in the
// table as the order of failures. The character 0xB0A1 appears as 45217 because Lua writes numbers
// in decimal.
const std::vector<EventCase>& EventCases() {
  // Built on the first call and kept, so references to its cases stay valid between calls.
  static const std::vector<EventCase> cases = {
      {CRender::kMouseMove, [](CRender& r) { r.OnMouseMove(3, -4); }, "OnMouseMove 3 -4;"},
      {CRender::kMouseWheel, [](CRender& r) { r.OnMouseWheel(-120, 500, 600); },
       "OnMouseWheel -120 500 600;"},
      {CRender::kMouseLDown, [](CRender& r) { r.OnMouseLDown(1, 2); }, "OnMouseLDown 1 2;"},
      {CRender::kMouseLUp, [](CRender& r) { r.OnMouseLUp(3, 4); }, "OnMouseLUp 3 4;"},
      {CRender::kMouseLDbClk, [](CRender& r) { r.OnMouseLDbClk(5, 6); }, "OnMouseLDbClk 5 6;"},
      {CRender::kMouseRDown, [](CRender& r) { r.OnMouseRDown(7, 8); }, "OnMouseRDown 7 8;"},
      {CRender::kMouseRUp, [](CRender& r) { r.OnMouseRUp(9, 10); }, "OnMouseRUp 9 10;"},
      {CRender::kMouseRDbClk, [](CRender& r) { r.OnMouseRDbClk(11, 12); }, "OnMouseRDbClk 11 12;"},
      {CRender::kKeyDown, [](CRender& r) { r.OnKeyDown(65); }, "OnKeyDown 65;"},
      {CRender::kKeyUp, [](CRender& r) { r.OnKeyUp(13); }, "OnKeyUp 13;"},
      {CRender::kChar, [](CRender& r) { r.OnChar(0xB0A1); }, "OnChar 45217;"},
  };
  return cases;
}

using RenderEventsTest = RenderSkinTest;

TEST_F(RenderEventsTest, EveryEventCallsItsHandlerWithItsArguments) {
  WriteSkin(kRecordingScript);
  ASSERT_TRUE(Start());
  // Fails when CRender gains an event that the table does not cover.
  ASSERT_EQ(EventCases().size(), static_cast<size_t>(CRender::kEventCount));
  for (const EventCase& c : EventCases()) {
    SCOPED_TRACE(CRender::EventName(c.event));
    c.raise(render);
    // The comparison is exact, so it also fails if a second handler ran for the same input.
    EXPECT_EQ(Global("seen"), c.seen);
    lua_State* L = render.GetScript()->GetState();
    // Emptied after each event; otherwise the next comparison would see the earlier text as well.
    lua_pushstring(L, "");
    lua_setglobal(L, "seen");
    EXPECT_TRUE(render.IsEventEnabled(c.event));
  }
  EXPECT_EQ(LinesStartingWith("CRender::"), 0);
}

TEST_F(RenderEventsTest, EachFlagClearsAtItsOwnEventsFirstFailureOnly) {
  // No handlers at all, except a key-down handler that raises an error.
  WriteSkin("function OnKeyDown(key) error('key ' .. key) end\n");
  ASSERT_TRUE(Start());
  for (size_t i = 0; i < EventCases().size(); ++i) {
    const EventCase& c = EventCases()[i];
    SCOPED_TRACE(CRender::EventName(c.event));
    const std::string prefix = std::string("CRender::") + CRender::EventName(c.event) + " Error: ";
    c.raise(render);
    // The second raise finds the flag cleared and must not reach the script, which is why one line
    // is logged and not two.
    c.raise(render);
    EXPECT_EQ(LinesStartingWith(prefix), 1);
    for (size_t j = 0; j < EventCases().size(); ++j) {
      // After case i, the events up to i are off and the later ones still on. With i = 2, move,
      // wheel and left-down are disabled while left-up onwards stay enabled.
      EXPECT_EQ(render.IsEventEnabled(EventCases()[j].event), j > i)
          << CRender::EventName(EventCases()[j].event);
    }
  }
  // One line for each event in total, so no failure was logged under another CRender name.
  EXPECT_EQ(LinesStartingWith("CRender::"), CRender::kEventCount);
  const auto keyLine = std::find_if(output->lines.begin(), output->lines.end(), [](const std::string& line) {
    return line.rfind("CRender::OnKeyDown Error: ", 0) == 0;
  });
  ASSERT_NE(keyLine, output->lines.end());
  // The script's own error text must reach the log, with the key code that was passed in.
  EXPECT_NE(keyLine->find("key 65"), std::string::npos) << *keyLine;
}

TEST_F(RenderEventsTest, ButtonPressesCaptureTheMouseAndReleasesOrDoubleClicksLetGo) {
  WriteSkin("");  // no handlers: the capture does not depend on them
  ASSERT_TRUE(Start());
  struct Step {
    std::function<void(CRender&)> input;
    bool captured;
  };
  // The fifth step releases with nothing captured and must stay released. The sixth presses left
  // again after the first press already failed for want of a handler, so a cleared event flag must
  // not stop the capture.
  const std::vector<Step> steps = {
      {[](CRender& r) { r.OnMouseLDown(1, 1); }, true},   {[](CRender& r) { r.OnMouseLUp(1, 1); }, false},
      {[](CRender& r) { r.OnMouseRDown(1, 1); }, true},   {[](CRender& r) { r.OnMouseRUp(1, 1); }, false},
      {[](CRender& r) { r.OnMouseRUp(1, 1); }, false},    {[](CRender& r) { r.OnMouseLDown(1, 1); }, true},
      {[](CRender& r) { r.OnMouseLDbClk(1, 1); }, false}, {[](CRender& r) { r.OnMouseRDown(1, 1); }, true},
      {[](CRender& r) { r.OnMouseRDbClk(1, 1); }, false},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].input(render);
    EXPECT_EQ(render.IsMouseCaptured(), steps[i].captured) << "step " << i;
    // The renderer's own state and the window's are checked separately, because they could drift
    // apart.
    EXPECT_EQ(Window()->IsCaptured(), steps[i].captured) << "step " << i;
  }
}

TEST_F(RenderEventsTest, OnlyANonZeroNumberFromTheHitTestMakesACaption) {
  struct Case {
    const char* answer;
    bool caption;
  };
  // The answer is judged as an integer: the string '2' converts and counts, 0.5 does not, and true
  // is no number at all. A negative value such as -3 counts too.
  for (const Case c : {Case{"true", false}, Case{"1", true}, Case{"0", false}, Case{"nil", false},
                       Case{"'2'", true}, Case{"0.5", false}, Case{"-3", true}}) {
    SCOPED_TRACE(c.answer);
    // The handler stores its arguments in a global before answering, so the coordinates can be
    // checked apart from the answer.
    WriteSkin(std::string("function OnHitCaption(x, y) hit = x .. ',' .. y; return ") + c.answer + " end\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Window()->HitCaption(12, 34), c.caption);
    EXPECT_EQ(Global("hit"), "12,34");
    // Each round writes a new render.lua, so the renderer is shut down here and started again to
    // load it.
    render.Shutdown();
  }
  // An answer that is no caption, even nil, is not an error; only a failing call is logged.
  EXPECT_EQ(LinesStartingWith("CRender::OnHitCaption"), 0);
}

TEST_F(RenderEventsTest, WithoutAHitTestEveryTestIsLoggedAndNoneIsCaption) {
  WriteSkin("");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(Window()->HitCaption(1, 1));
  EXPECT_FALSE(Window()->HitCaption(2, 2));
  // Two tests give two lines: unlike the input events, the hit test has no flag that silences it
  // after a failure.
  EXPECT_EQ(LinesStartingWith("CRender::OnHitCaption Error: "), 2);
  render.Shutdown();
  // Asked directly on the renderer, since shutting down has already taken the script away.
  EXPECT_FALSE(render.OnHitCaption(1, 1));  // no script
}

TEST_F(RenderEventsTest, FramesStartRenderAndStopCallTheScriptAndFailuresAreOnlyLogged) {
  WriteSkin(kRecordingScript);
  EXPECT_FALSE(render.Render());  // no back buffer before StartUp
  ASSERT_TRUE(Start());
  EXPECT_TRUE(render.HasDefaultImage());
  // Raises OnStart; the frames that follow raise only OnRender, as the recorded order below shows.
  render.OnFirstRender();
  EXPECT_TRUE(render.Render());
  EXPECT_TRUE(render.Render());
  EXPECT_EQ(Global("seen"), "OnStart;OnRender;OnRender;");
  // The back buffer is the window's client area, white before the first frame.
  EXPECT_EQ(render.BackBuffer().GetWidth(), 640);
  EXPECT_EQ(render.BackBuffer().GetHeight(), 480);
  // The recording handler draws nothing, so the centre pixel keeps its opaque white after two
  // frames.
  EXPECT_EQ(render.BackBuffer().PixelAt(320, 240), 0xFFFFFFFFu);
  // A paint shows the back buffer.
  EXPECT_EQ(Window()->Paint().size(), 640u * 480u);

  lua_State* L = render.GetScript()->GetState();
  // Replaces the handler in the running script, so the following frames fail without a restart.
  luaL_dostring(L, "function OnRender() error('frame') end");
  // A frame whose handler raises an error still counts as rendered; false is kept for having no
  // back buffer.
  EXPECT_TRUE(render.Render());
  EXPECT_TRUE(render.Render());
  EXPECT_EQ(LinesStartingWith("CRender::Render Error: "), 2);  // every frame: no flag
  render.Shutdown();
  // The script is gone after Shutdown, so the state pointer fetched above must not be used from
  // here on.
  EXPECT_EQ(render.GetScript(), nullptr);
  EXPECT_FALSE(render.Render());
  EXPECT_EQ(render.BackBuffer().GetWidth(), 0);
}

TEST_F(RenderEventsTest, TheSkinArchiveChangeReachesTheScriptOnTheUiThreadOnly) {
  WriteSkin(kRecordingScript);
  ASSERT_TRUE(Start());
  // The update thread tells the window, which only posts.
  std::thread updateThread([] { TheMainWindow().OnConfigChanged(); });
  // Joining first ensures the post has happened and that no other thread is running when the
  // script state is read.
  updateThread.join();
  // Still empty: the handler must not have run on the update thread.
  EXPECT_EQ(Global("seen"), "");
  platform::WindowMessage message;
  ASSERT_TRUE(desktop.Messages().Take(message));
  // Dispatching on the test's own thread, which stands for the UI thread, is what finally calls
  // the script.
  TheMainWindow().Dispatch(message);
  EXPECT_EQ(Global("seen"), "OnConfigChanged;");
  // Without a handler it is logged each time, and without a script nothing happens.
  luaL_dostring(render.GetScript()->GetState(), "OnConfigChanged = nil");
  render.OnConfigChanged();
  EXPECT_EQ(LinesStartingWith("CRender::OnConfigChanged Error: "), 1);
  render.Shutdown();
  render.OnConfigChanged();
  // The count stays at 1, so the call after Shutdown neither ran a handler nor logged a failure.
  EXPECT_EQ(LinesStartingWith("CRender::OnConfigChanged Error: "), 1);
}

}  // namespace
