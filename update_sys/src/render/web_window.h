// The skin's web pages: named browser windows inside the launcher's window, each a web view at
// the rectangle the script gave, showing the script's address. A page talks back to the skin
// through "app:<number>" links: such a link shows an empty page instead and hands the number to
// the window (the skin decides what it means).
//
// Contract:
//  - UI thread only. Names are compared exactly. Addresses are native text.
//  - A name shows one window: showing it again changes nothing until it is hidden.
//  - A browser's state lives exactly as long as its view: hiding a window from inside its own
//    link report is safe (its view then goes at the next call here), and no report comes from
//    a hidden window.
//  - New windows a page asks for are never opened; an "app:" one is taken as a link.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/web_view.h"

// The number of an "app:" link's text after the prefix: blanks and tabs skipped, then decimal
// digits up to the first other character (wrapping past 32 bits); 0 when there are none.
uint32_t ParseCommandNumber(const char* text);
// Whether url is an "app:" link (it begins with exactly those four characters).
bool IsAppLink(const std::string& url);

class CWebWindows {
 public:
  // Makes a view at a rectangle for a policy; null when it cannot.
  using ViewFactory =
      std::function<std::unique_ptr<platform::WebView>(const platform::WebViewRect&, platform::WebViewPolicy&)>;
  // Told the window's name and the number of each "app:" link.
  using AppLinkHandler = std::function<void(const std::string& name, uint32_t number)>;

  // Views over parent, the main window's native object (DesktopWindow::NativeWindow).
  explicit CWebWindows(void* parent);
  // Views made by factory (tests).
  explicit CWebWindows(ViewFactory factory);
  ~CWebWindows();
  CWebWindows(const CWebWindows&) = delete;
  CWebWindows& operator=(const CWebWindows&) = delete;

  // Where "app:" link numbers go (none: they are dropped).
  void SetAppLinkHandler(AppLinkHandler handler);

  // Creates the window name at x, y, width x height showing url, unless the name is shown
  // already (then nothing changes). style is the script's window style; every browser window is
  // a visible child, whatever it says. False when nothing new was shown.
  bool ShowWebWindow(const char* name, int32_t x, int32_t y, int32_t width, int32_t height, const char* url,
                     int32_t style);
  // Loads url in the window name; false when there is no such window.
  bool ChangeWebUrl(const char* name, const char* url);
  // Removes the window name; nothing when there is none.
  void HideWebWindow(const char* name);
  // Whether the window name is shown.
  bool HasWebWindow(const char* name) const;

 private:
  class Browser;
  friend class Browser;

  // Called by a browser about one of its navigations.
  platform::WebNavigationAnswer Decide(const Browser& browser, const std::string& url,
                                       platform::WebNavigationKind kind);
  // Frees the browsers hidden while their own callback ran.
  void FreeRetired();

  ViewFactory m_factory;
  AppLinkHandler m_appLinks;
  std::map<std::string, std::unique_ptr<Browser>> m_browsers;
  std::vector<std::unique_ptr<Browser>> m_retired;
  int m_callbackDepth = 0;
};
