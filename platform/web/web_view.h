// Web pages inside the launcher's window: a view of the desktop's web engine (WebKitGTK) placed
// over part of a window, at a rectangle the skin chooses, showing a page of the game's servers.
// The launcher shows news and notices this way; a page talks back to it through links whose
// target its owner recognises (the owner's navigation policy decides what every navigation does).
//
// Contract:
//  - UI thread only, after the desktop is open (platform/desktop/desktop.h); the views draw and
//    load while the loop pumps the desktop's events.
//  - A view has no context menu and no scroll bars, and never opens a window of its own: every
//    navigation and every request for a new window is first put to the owner's policy.
//  - The policy is called only while its view lives: destroying the view stops every callback at
//    once, so the policy may be destroyed right after the view. A policy must not destroy its
//    own view from inside a callback.
//  - Pages are drawn in software: the views need no graphics processor.
#pragma once
#include <memory>
#include <string>

namespace platform {

// Where a view lies, in the parent's coordinates.
struct WebViewRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What a navigation is.
enum class WebNavigationKind {
  kPage,       // the page (or one of its frames) goes to a new address
  kNewWindow,  // the page asks for a new window showing the address
};

// What the policy decides.
enum class WebNavigationAnswer {
  kProceed,  // load it (for a new window: nothing happens; a view never opens windows)
  kIgnore,   // drop it; the page stays as it is
  kBlank,    // drop it and show an empty page in the view's main frame
};

// The owner's decisions about a view's navigations.
class WebViewPolicy {
 public:
  virtual ~WebViewPolicy() = default;
  // Called before the view goes to url (UTF-8, as the page wrote it).
  virtual WebNavigationAnswer OnNavigation(const std::string& url, WebNavigationKind kind) = 0;
};

// One view.
class WebView {
 public:
  virtual ~WebView() = default;
  // Loads url (UTF-8) in the view; the policy is asked first, as for a link.
  virtual void Navigate(const std::string& url) = 0;
  // Shows an empty page.
  virtual void Blank() = 0;
  // Moves and resizes the view within its parent.
  virtual void Place(const WebViewRect& rect) = 0;
};

// Makes a view, shown, at rect over parent: a GtkWindow whose child is a GtkOverlay or a
// GtkFixed, or such a container itself. Null when parent is null or of another kind, or the
// desktop is not open.
std::unique_ptr<WebView> CreateWebView(void* parent, const WebViewRect& rect, WebViewPolicy& policy);

}  // namespace platform
