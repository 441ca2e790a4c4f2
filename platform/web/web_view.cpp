#include "platform/web/web_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "platform/desktop/desktop.h"

namespace platform {
namespace {

constexpr const char* kBlankPage = "about:blank";

// Pages keep their content scrollable by wheel and keys, but draw no bars: the skin frames them.
constexpr const char* kNoScrollBars = "::-webkit-scrollbar { display: none; }";

// One web context for every view: its web processes run sandboxed (pages are the servers'
// content, not ours) and draw without a graphics processor.
WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    WebKitWebContext* made = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(made, TRUE);
    webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return made;
  }();
  return context;
}

// The container the views are placed in: the parent itself, or the child of a window.
GtkWidget* ViewContainer(void* parent) {
  if (parent == nullptr) return nullptr;
  GtkWidget* widget = GTK_WIDGET(parent);
  if (GTK_IS_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
  if (widget != nullptr && (GTK_IS_OVERLAY(widget) || GTK_IS_FIXED(widget))) return widget;
  return nullptr;
}

class WebKitView final : public WebView {
 public:
  WebKitView(GtkWidget* container, WebViewPolicy& policy) : m_container(container), m_policy(policy) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(kNoScrollBars, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
    m_view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(), "user-content-manager",
                                     content, nullptr));
    g_object_unref(content);
    // The container holds the widget; this object holds a reference of its own so that the
    // widget stays valid until the destructor has cut its signals.
    g_object_ref_sink(m_view);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(m_view));
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(m_view, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(m_view, "create", G_CALLBACK(OnCreate), this);
  }

  ~WebKitView() override {
    // Cut every callback first: nothing of the engine may reach this object once it is gone.
    g_signal_handlers_disconnect_by_data(m_view, this);
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(m_view));
    gtk_widget_destroy(m_view);
    g_object_unref(m_view);
  }

  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  // Puts the view into its container at rect and shows it.
  void Attach(const WebViewRect& rect) {
    if (GTK_IS_OVERLAY(m_container)) {
      gtk_widget_set_halign(m_view, GTK_ALIGN_START);
      gtk_widget_set_valign(m_view, GTK_ALIGN_START);
      gtk_overlay_add_overlay(GTK_OVERLAY(m_container), m_view);
    } else {
      gtk_fixed_put(GTK_FIXED(m_container), m_view, 0, 0);
    }
    Place(rect);
    gtk_widget_show(m_view);
  }

  void Navigate(const std::string& url) override { webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_view), url.c_str()); }

  void Blank() override { webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_view), kBlankPage); }

  void Place(const WebViewRect& rect) override {
    // Widgets cannot stand left of or above their container; sizes below one pixel hide nothing.
    const int x = std::max(rect.x, 0);
    const int y = std::max(rect.y, 0);
    gtk_widget_set_size_request(m_view, std::max(rect.width, 1), std::max(rect.height, 1));
    if (GTK_IS_OVERLAY(m_container)) {
      gtk_widget_set_margin_start(m_view, x);
      gtk_widget_set_margin_top(m_view, y);
    } else {
      gtk_fixed_move(GTK_FIXED(m_container), m_view, x, y);
    }
  }

 private:
  // Applies the policy's answer to one decision.
  void Decide(WebKitPolicyDecision* decision, const char* uri, WebNavigationKind kind) {
    const WebNavigationAnswer answer = m_policy.OnNavigation(uri != nullptr ? uri : "", kind);
    if (answer == WebNavigationAnswer::kProceed && kind == WebNavigationKind::kPage) {
      webkit_policy_decision_use(decision);
      return;
    }
    webkit_policy_decision_ignore(decision);
    if (answer == WebNavigationAnswer::kBlank) Blank();
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;  // responses: the engine's defaults
    }
    try {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      static_cast<WebKitView*>(self)->Decide(decision, uri,
                                             type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                                 ? WebNavigationKind::kNewWindow
                                                 : WebNavigationKind::kPage);
    } catch (...) {
      webkit_policy_decision_ignore(decision);  // an exception must not cross the engine's C frames
    }
    return TRUE;
  }

  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // handled: no menu is shown
  }

  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // new windows were put to the policy already; none is ever made
  }

  GtkWidget* m_container;
  WebViewPolicy& m_policy;
  GtkWidget* m_view = nullptr;
};

}  // namespace

std::unique_ptr<WebView> CreateWebView(void* parent, const WebViewRect& rect, WebViewPolicy& policy) {
  if (!DesktopIsOpen()) return nullptr;
  GtkWidget* container = ViewContainer(parent);
  if (container == nullptr) return nullptr;
  auto view = std::make_unique<WebKitView>(container, policy);
  view->Attach(rect);
  return view;
}

}  // namespace platform
