#include "render/web_window.h"

#include "ka_log.h"
#include "platform/native_text.h"

using platform::WebNavigationAnswer;
using platform::WebNavigationKind;

namespace {

constexpr const char kAppPrefix[] = "app:";
constexpr size_t kAppPrefixLength = sizeof kAppPrefix - 1;

}  // namespace

uint32_t ParseCommandNumber(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  uint32_t number = 0;
  for (; *text >= '0' && *text <= '9'; ++text) number = number * 10u + static_cast<uint32_t>(*text - '0');
  return number;
}

bool IsAppLink(const std::string& url) { return url.compare(0, kAppPrefixLength, kAppPrefix) == 0; }

// One browser window: its name, its view and the policy the view calls. The view is the last
// member, so it goes first: nothing of the engine can call a policy that is gone.
class CWebWindows::Browser final : public platform::WebViewPolicy {
 public:
  Browser(CWebWindows& owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}
  ~Browser() override { view.reset(); }

  WebNavigationAnswer OnNavigation(const std::string& url, WebNavigationKind kind) override {
    // A report may hide this very window: the owner then keeps it until the callback is over.
    ++m_owner.m_callbackDepth;
    const WebNavigationAnswer answer = m_owner.Decide(*this, url, kind);
    --m_owner.m_callbackDepth;
    return answer;
  }

  const std::string& Name() const { return m_name; }

  std::unique_ptr<platform::WebView> view;

 private:
  CWebWindows& m_owner;
  const std::string m_name;
};

CWebWindows::CWebWindows(void* parent)
    : m_factory([parent](const platform::WebViewRect& rect, platform::WebViewPolicy& policy) {
        return platform::CreateWebView(parent, rect, policy);
      }) {}

CWebWindows::CWebWindows(ViewFactory factory) : m_factory(std::move(factory)) {}

CWebWindows::~CWebWindows() = default;

void CWebWindows::SetAppLinkHandler(AppLinkHandler handler) { m_appLinks = std::move(handler); }

bool CWebWindows::ShowWebWindow(const char* name, int32_t x, int32_t y, int32_t width, int32_t height,
                                const char* url, int32_t style) {
  (void)style;
  FreeRetired();
  if (name == nullptr || m_browsers.count(name) != 0) return false;
  auto browser = std::make_unique<Browser>(*this, name);
  browser->view = m_factory(platform::WebViewRect{x, y, width, height}, *browser);
  if (browser->view == nullptr) {
    ka_base::KaLog::Warn(ka_base::GetEngineLog(), "the web window '%s' cannot be made", name);
    return false;
  }
  platform::WebView& view = *browser->view;
  m_browsers.emplace(name, std::move(browser));
  if (url != nullptr) view.Navigate(platform::NativeToUtf8(url));
  return true;
}

bool CWebWindows::ChangeWebUrl(const char* name, const char* url) {
  FreeRetired();
  if (name == nullptr) return false;
  const auto found = m_browsers.find(name);
  if (found == m_browsers.end()) return false;
  if (url != nullptr) found->second->view->Navigate(platform::NativeToUtf8(url));
  return true;
}

void CWebWindows::HideWebWindow(const char* name) {
  if (name == nullptr) return;
  const auto found = m_browsers.find(name);
  if (found == m_browsers.end()) return;
  std::unique_ptr<Browser> browser = std::move(found->second);
  m_browsers.erase(found);
  if (m_callbackDepth > 0) {
    // Still inside a view's callback (maybe this one's): its view goes at the next call here.
    m_retired.push_back(std::move(browser));
    return;
  }
  FreeRetired();
}

bool CWebWindows::HasWebWindow(const char* name) const { return name != nullptr && m_browsers.count(name) != 0; }

WebNavigationAnswer CWebWindows::Decide(const Browser& browser, const std::string& url, WebNavigationKind kind) {
  const std::string& name = browser.Name();
  const auto shown = m_browsers.find(name);
  const bool hidden = shown == m_browsers.end() || shown->second.get() != &browser;
  if (IsAppLink(url)) {
    // The page shows an empty page in its main frame; the number goes to the skin.
    const uint32_t number = ParseCommandNumber(url.c_str() + kAppPrefixLength);
    if (m_appLinks && !hidden) m_appLinks(name, number);
    return WebNavigationAnswer::kBlank;
  }
  if (kind == WebNavigationKind::kNewWindow) {
    ka_base::KaLog::Info(ka_base::GetEngineLog(), "the web window '%s' may not open '%s' in a window of its own",
                         name.c_str(), url.c_str());
    return WebNavigationAnswer::kIgnore;
  }
  return WebNavigationAnswer::kProceed;
}

void CWebWindows::FreeRetired() {
  if (m_callbackDepth == 0) m_retired.clear();
}
