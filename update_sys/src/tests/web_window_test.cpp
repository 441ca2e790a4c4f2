/*
 * Tests the named web windows, mostly against fake views that need no browser. The factory given
 * to CWebWindows adds a log entry for each view, and the view writes its loads, position and end
 * into that entry. The policy pointer kept in the entry lets a test play a navigation back into
 * the window, whose app-link reports then arrive in the handler. The closing tests pass a null
 * parent, and then drive a real view on a desktop with a simulated click.
 */
#include "render/web_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop/window.h"

namespace {

using platform::WebNavigationAnswer;
using platform::WebNavigationKind;
using platform::WebViewRect;

// What the fake views were asked, kept past their end.
struct ViewLog {
  struct View {
    WebViewRect rect;
    // Borrowed from the window that asked for the view, so it is usable only while that window is
    // kept.
    platform::WebViewPolicy* policy = nullptr;
    std::vector<std::string> loads;
    bool alive = true;
  };
  // Entries are added and not removed, so an index stays right after its view has gone and a test
  // can still read what happened.
  std::vector<View> views;
  // Makes the factory answer null before it adds an entry, as when no view can be created.
  bool refuse = false;
};

// Holds an index and not a reference to its entry, because adding another view can move the
// vector's elements.
class FakeView : public platform::WebView {
 public:
  FakeView(ViewLog& log, size_t index) : m_log(log), m_index(index) {}
  // Writes to the log while being destroyed, so the log has to outlive every view.
  ~FakeView() override { m_log.views[m_index].alive = false; }
  void Navigate(const std::string& url) override { m_log.views[m_index].loads.push_back(url); }
  void Blank() override { m_log.views[m_index].loads.push_back("about:blank"); }
  void Place(const WebViewRect& rect) override { m_log.views[m_index].rect = rect; }

 private:
  ViewLog& m_log;
  size_t m_index;
};

class WebWindowTest : public ::testing::Test {
 protected:
  WebWindowTest()
      : m_windows([this](const WebViewRect& rect, platform::WebViewPolicy& policy)
                      -> std::unique_ptr<platform::WebView> {
          // Leaves before the push, so the number of entries equals the number of views really
          // made.
          if (m_log.refuse) return nullptr;
          m_log.views.push_back(ViewLog::View{rect, &policy, {}, true});
          return std::make_unique<FakeView>(m_log, m_log.views.size() - 1);
        }) {
    m_windows.SetAppLinkHandler([this](const std::string& name, uint32_t number) {
      m_reports.emplace_back(name, number);
    });
  }
  // The page of view index goes to url, as a link would take it.
  WebNavigationAnswer Follow(size_t index, const char* url, WebNavigationKind kind = WebNavigationKind::kPage) {
    return m_log.views[index].policy->OnNavigation(url, kind);
  }

  // Declared before m_windows and therefore destroyed after it: views still open at the end of a
  // test mark themselves dead in a log that exists.
  ViewLog m_log;
  CWebWindows m_windows;
  std::vector<std::pair<std::string, uint32_t>> m_reports;
};

// Leading blanks are skipped and reading stops at the first character that is no digit, so "1 2"
// gives 1. No digits, a minus sign, null and a value above 4294967295 give 0.
TEST(ParseCommandNumber, ReadsTheLeadingDecimalNumber) {
  struct Case {
    const char* text;
    uint32_t number;
  };
  const Case cases[] = {{"7", 7},         {"  \t12abc", 12}, {"x", 0},           {"", 0},
                        {nullptr, 0},     {"-3", 0},         {"007", 7},         {"4294967295", 4294967295u},
                        {"4294967296", 0}, {"1 2", 1}};
  for (const Case& c : cases) EXPECT_EQ(ParseCommandNumber(c.text), c.number) << (c.text ? c.text : "null");
  // The colon belongs to the prefix and must stand right after "app" at the start, which keeps
  // "applet.html" an ordinary page.
  EXPECT_TRUE(IsAppLink("app:"));
  EXPECT_TRUE(IsAppLink("app:7"));
  EXPECT_FALSE(IsAppLink("applet.html"));
  EXPECT_FALSE(IsAppLink("app"));
  EXPECT_FALSE(IsAppLink("http://host/app:7"));
}

// A second show under a name in use is refused and leaves the first window's place and page alone.
// Hiding is what frees the name; the next show then makes a second view, at index 1 of the log.
TEST_F(WebWindowTest, ANameShowsOneWindowUntilItIsHidden) {
  ASSERT_TRUE(m_windows.ShowWebWindow("news", 10, 20, 300, 200, "http://host/news.html", 0));
  EXPECT_FALSE(m_windows.ShowWebWindow("news", 50, 60, 100, 100, "http://host/other.html", 0));
  ASSERT_EQ(m_log.views.size(), 1u);
  EXPECT_EQ(m_log.views[0].rect.x, 10);
  EXPECT_EQ(m_log.views[0].rect.height, 200);
  EXPECT_EQ(m_log.views[0].loads, std::vector<std::string>{"http://host/news.html"});

  // Hiding an unknown or null name does nothing, and "news" survives both calls.
  m_windows.HideWebWindow("unknown");
  m_windows.HideWebWindow(nullptr);
  EXPECT_TRUE(m_windows.HasWebWindow("news"));
  EXPECT_FALSE(m_windows.HasWebWindow("NEWS"));  // names are exact
  m_windows.HideWebWindow("news");
  EXPECT_FALSE(m_log.views[0].alive);
  EXPECT_FALSE(m_windows.HasWebWindow("news"));
  ASSERT_TRUE(m_windows.ShowWebWindow("news", 1, 2, 3, 4, "http://host/again.html", 7));
  ASSERT_EQ(m_log.views.size(), 2u);
  EXPECT_TRUE(m_log.views[1].alive);
}

TEST_F(WebWindowTest, ChangeUrlLoadsTheNamedWindowAndAddressesAreNativeText) {
  // A null address opens the window without loading a page.
  ASSERT_TRUE(m_windows.ShowWebWindow("news", 0, 0, 10, 10, nullptr, 0));
  EXPECT_TRUE(m_log.views[0].loads.empty());
  EXPECT_TRUE(m_windows.ChangeWebUrl("news", "http://host/\xD0\xC2\xCE\xC5.html"));  // GBK
  EXPECT_FALSE(m_windows.ChangeWebUrl("other", "http://host/"));
  EXPECT_FALSE(m_windows.ChangeWebUrl(nullptr, "http://host/"));
  // The GBK bytes D0 C2 CE C5 reach the view as the UTF-8 bytes E6 96 B0 E9 97 BB, so the
  // conversion happens before Navigate.
  EXPECT_EQ(m_log.views[0].loads, std::vector<std::string>{"http://host/\xE6\x96\xB0\xE9\x97\xBB.html"});
}

// An app link is reported under its window's name whether it opens in place or as a new window,
// and one without a number reports 0. Other pages proceed, other new windows are ignored, and
// neither is reported. "about:blank" proceeds, so the blanking of a view is not stopped by its own
// policy.
TEST_F(WebWindowTest, AppLinksBlankTheViewAndReportTheirNumber) {
  ASSERT_TRUE(m_windows.ShowWebWindow("news", 0, 0, 10, 10, "http://host/", 0));
  ASSERT_TRUE(m_windows.ShowWebWindow("shop", 0, 0, 10, 10, "http://host/", 0));
  EXPECT_EQ(Follow(0, "app:7"), WebNavigationAnswer::kBlank);
  EXPECT_EQ(Follow(1, "app:x"), WebNavigationAnswer::kBlank);
  EXPECT_EQ(Follow(0, "app:"), WebNavigationAnswer::kBlank);
  EXPECT_EQ(Follow(1, "app:3", WebNavigationKind::kNewWindow), WebNavigationAnswer::kBlank);
  EXPECT_EQ(Follow(0, "applet.html"), WebNavigationAnswer::kProceed);
  EXPECT_EQ(Follow(0, "http://host/next.html"), WebNavigationAnswer::kProceed);
  EXPECT_EQ(Follow(0, "about:blank"), WebNavigationAnswer::kProceed);
  EXPECT_EQ(Follow(0, "http://host/popup.html", WebNavigationKind::kNewWindow), WebNavigationAnswer::kIgnore);
  const std::vector<std::pair<std::string, uint32_t>> expected = {{"news", 7}, {"shop", 0}, {"news", 0}, {"shop", 3}};
  EXPECT_EQ(m_reports, expected);
}

// Freeing the view inside its own callback would destroy the object whose code is still running.
// The name is therefore gone at once, while the view waits for a later call on the windows. Until
// then its policy still answers, as "app:2" shows.
TEST_F(WebWindowTest, AWindowHiddenFromItsOwnReportStaysUntilItsCallbackIsOver) {
  ASSERT_TRUE(m_windows.ShowWebWindow("news", 0, 0, 10, 10, "http://host/", 0));
  m_windows.SetAppLinkHandler([this](const std::string& name, uint32_t) { m_windows.HideWebWindow(name.c_str()); });
  platform::WebViewPolicy* policy = m_log.views[0].policy;
  EXPECT_EQ(policy->OnNavigation("app:1", WebNavigationKind::kPage), WebNavigationAnswer::kBlank);
  // The view (and the policy it calls) outlive the callback that hid them.
  EXPECT_TRUE(m_log.views[0].alive);
  EXPECT_FALSE(m_windows.HasWebWindow("news"));
  EXPECT_EQ(policy->OnNavigation("app:2", WebNavigationKind::kPage), WebNavigationAnswer::kBlank);
  // The next call frees it; a fresh window of the name is a new view.
  ASSERT_TRUE(m_windows.ShowWebWindow("news", 0, 0, 10, 10, "http://host/", 0));
  EXPECT_FALSE(m_log.views[0].alive);
  EXPECT_TRUE(m_log.views[1].alive);
}

// A failed creation must not leave the name taken: once the factory works again, the same name can
// be shown.
TEST_F(WebWindowTest, AViewThatCannotBeMadeShowsNothing) {
  m_log.refuse = true;
  EXPECT_FALSE(m_windows.ShowWebWindow("news", 0, 0, 10, 10, "http://host/", 0));
  EXPECT_FALSE(m_windows.HasWebWindow("news"));
  EXPECT_FALSE(m_windows.ShowWebWindow(nullptr, 0, 0, 10, 10, "http://host/", 0));
  m_log.refuse = false;
  EXPECT_TRUE(m_windows.ShowWebWindow("news", 0, 0, 10, 10, "http://host/", 0));
}

// Without a desktop no real view can be made: the window map stays empty.
TEST(WebWindowWithoutADesktop, ShowsNothing) {
  CWebWindows windows(nullptr);
  EXPECT_FALSE(windows.ShowWebWindow("news", 0, 0, 10, 10, "http://host/", 0));
  EXPECT_FALSE(windows.HasWebWindow("news"));
}


// The launcher's own window with a real view: a click on an "app:7" link reaches the handler.
class NoPaint : public platform::WindowHandler {
 public:
  void OnPaint(platform::PaintTarget&) override {}
  bool OnHitCaption(int, int) override { return false; }
};

TEST(WebWindowOnTheDesktop, AClickOnAnAppLinkReportsItsNumber) {
  const char* drivers = std::getenv("LIBGL_DRIVERS_PATH");
  if (drivers != nullptr && !std::filesystem::is_directory(drivers)) GTEST_SKIP() << "no GL drivers";
  setenv("NO_AT_BRIDGE", "1", 1);  // the accessibility bridge keeps allocations past the end
  // The desktop system is asked for only when DISPLAY is set; without one the test is skipped and
  // does not fail.
  platform::WindowSystem* system = std::getenv("DISPLAY") != nullptr ? platform::GetDesktopWindowSystem() : nullptr;
  if (system == nullptr) GTEST_SKIP() << "no display";
  // Declared before the window, which is given the handler by reference, so it is destroyed after
  // it.
  NoPaint handler;
  // Where other tests' windows do not lie (theirs: the top-left, the centre).
  const platform::WindowGeometry place{960, 380, 320, 240};
  std::unique_ptr<platform::DesktopWindow> window = system->CreateWindow({"web", place, {}}, handler);
  ASSERT_NE(window, nullptr);
  window->Show();
  // Declared after the window it sits in, so the web views go before their native parent.
  CWebWindows windows(window->NativeWindow());
  std::vector<uint32_t> numbers;
  windows.SetAppLinkHandler([&](const std::string&, uint32_t number) { numbers.push_back(number); });
  // The link fills the page's 150 pixels of height, so a click anywhere near the middle of the
  // view hits it.
  ASSERT_TRUE(windows.ShowWebWindow(
      "news", 20, 20, 200, 150,
      "data:text/html,<body style=margin:0><a href=app:7 style=display:block;height:150px;background:blue></a>", 0));
  // Click the link until the page is there to take it.
  const std::string click = "xdotool mousemove " + std::to_string(place.x + 120) + " " + std::to_string(place.y + 90) +
                            " click 1";
  // The page loads at its own pace, so each attempt pumps events for about half a second (25 times
  // 20 ms) and then clicks. Forty attempts give it roughly 20 seconds, and the loop ends with the
  // first number.
  for (int attempt = 0; attempt < 40 && numbers.empty(); ++attempt) {
    for (int i = 0; i < 25; ++i) {
      system->Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The click lands at (1080, 470) on the screen, which is (100, 70) inside the view. A missing
    // xdotool fails the test here.
    ASSERT_EQ(std::system(click.c_str()), 0);
  }
  // Takes in the click of the last attempt, which the loop itself no longer pumps for.
  for (int i = 0; i < 10; ++i) system->Pump();
  ASSERT_FALSE(numbers.empty());
  // Several clicks may have been reported by now, so only the first number is checked.
  EXPECT_EQ(numbers.front(), 7u);
  windows.HideWebWindow("news");
  system->Pump();
}

}  // namespace
