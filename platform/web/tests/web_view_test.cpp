#include "platform/web/web_view.h"

#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop.h"

namespace platform {
namespace {

// A page with three blocks at known places: red (plain), green (a link to a new window) and blue
// (a link the owner takes for itself).
constexpr const char* kPage =
    "<html><body style='margin:0;background:#ffffff'>"
    "<div style='position:absolute;left:0;top:0;width:120px;height:60px;background:#ff0000'></div>"
    "<a href='/other' target='_blank' style='position:absolute;left:0;top:70px;width:120px;height:40px;"
    "display:block;background:#00ff00'></a>"
    "<a href='app:7' style='position:absolute;left:0;top:120px;width:120px;height:40px;display:block;"
    "background:#0000ff'></a>"
    "<div style='height:3000px'></div></body></html>";

// Serves kPage to every request on a loopback port until destroyed.
class PageServer {
 public:
  PageServer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_listener, 16) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~PageServer() {
    m_stop = true;
    shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    close(m_listener);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/page.html"; }
  int Port() const { return m_port; }

 private:
  void Serve() {
    while (!m_stop) {
      const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      // The engine opens connections ahead of need: one that sends nothing must not hold the
      // server past its end.
      const timeval wait{0, 100000};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      std::string request;
      char buffer[4096];
      while (!m_stop && request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
        if (got > 0) request.append(buffer, static_cast<size_t>(got));
      }
      if (request.find("\r\n\r\n") == std::string::npos) {
        close(client);
        continue;
      }
      const std::string body = kPage;
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
      (void)!write(client, reply.data(), reply.size());
      close(client);
    }
  }
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Records what the view asked and answers as the launcher does: "app:" links blank the view.
class RecordingPolicy : public WebViewPolicy {
 public:
  WebNavigationAnswer OnNavigation(const std::string& url, WebNavigationKind kind) override {
    asked.push_back({url, kind});
    if (url.rfind("app:", 0) == 0) return WebNavigationAnswer::kBlank;
    return WebNavigationAnswer::kProceed;
  }
  struct Asked {
    std::string url;
    WebNavigationKind kind;
  };
  bool Saw(const std::string& url, WebNavigationKind kind) const {
    for (const Asked& a : asked) {
      if (a.url == url && a.kind == kind) return true;
    }
    return false;
  }
  std::vector<Asked> asked;
};

// Runs the desktop's loop until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

void Pump(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  PumpUntil([end] { return std::chrono::steady_clock::now() >= end; });
}

// The colour of one screen pixel, 0xRRGGBB; -1 when the screen cannot be read.
long ScreenPixel(int x, int y) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (shot == nullptr) return -1;
  const guchar* p = gdk_pixbuf_read_pixels(shot);
  const long colour = (long{p[0]} << 16) | (long{p[1]} << 8) | p[2];
  g_object_unref(shot);
  return colour;
}

void SaveScreenshot(const char* name) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (shot == nullptr) return;
  gdk_pixbuf_save(shot, name, "png", nullptr, nullptr);
  g_object_unref(shot);
}

// Mapped top-level windows of this process.
int MappedToplevels() {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(item->data))) ++count;
  }
  g_list_free(windows);
  return count;
}

// Presses a mouse button at a screen point through XTest, as a person would.
void ClickAt(int x, int y, int button) {
  const std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
                              std::to_string(button);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class WebViewTest : public ::testing::Test {
 protected:
  // Tests run beside other programs' windows on one screen: each test keeps its windows where the
  // others' (the launcher's at the top-left and centre, boxes at the centre) do not lie.
  static constexpr int kWindowX = 820;
  static constexpr int kWindowY = 40;
  static constexpr WebViewRect kRect{40, 30, 300, 200};

  void SetUp() override {
    // The engine draws in software, but through Mesa's EGL driver: without it the engine ends
    // the process. A run that hides the drivers cannot show pages.
    const char* drivers = std::getenv("LIBGL_DRIVERS_PATH");
    if (drivers != nullptr && !std::filesystem::is_directory(drivers)) GTEST_SKIP() << "no GL drivers";
    // The accessibility bridge keeps a bus connection allocated past the end of the process.
    setenv("NO_AT_BRIDGE", "1", 1);
    if (std::getenv("DISPLAY") == nullptr || !OpenDesktop()) GTEST_SKIP() << "no display";
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(m_window), 400, 300);
    gtk_window_move(GTK_WINDOW(m_window), kWindowX, kWindowY);
    GtkWidget* overlay = gtk_overlay_new();
    GtkWidget* backdrop = gtk_drawing_area_new();  // the skin's drawing area in the launcher
    gtk_container_add(GTK_CONTAINER(overlay), backdrop);
    gtk_container_add(GTK_CONTAINER(m_window), overlay);
    gtk_widget_show_all(m_window);
    PumpUntil([this] { return gtk_widget_get_mapped(m_window); });
  }

  void TearDown() override {
    if (m_window != nullptr) gtk_widget_destroy(m_window);
  }

  // Moves the window to another place of the screen.
  void MoveWindow(int x, int y) {
    m_x = x;
    m_y = y;
    gtk_window_move(GTK_WINDOW(m_window), x, y);
    PumpUntil([&] {
      int atX = 0, atY = 0;
      gdk_window_get_origin(gtk_widget_get_window(m_window), &atX, &atY);
      return atX == x && atY == y;
    });
  }
  // A point of the view, on the screen.
  int ScreenX(int x) const { return m_x + kRect.x + x; }
  int ScreenY(int y) const { return m_y + kRect.y + y; }

  GtkWidget* m_window = nullptr;
  int m_x = kWindowX;
  int m_y = kWindowY;
};

TEST_F(WebViewTest, ShowsAServedPageAtItsRectangleAndKeepsLinksToItsOwner) {
  PageServer server;
  ASSERT_NE(server.Port(), 0);
  RecordingPolicy policy;
  std::unique_ptr<WebView> view = CreateWebView(m_window, kRect, policy);
  ASSERT_NE(view, nullptr);
  view->Navigate(server.Url());

  // The red block lies at the view's top-left corner, nowhere left of or above it, and the page
  // has no scroll bar along the right edge, though it is taller than the view. The engine paints
  // in parts: wait for the whole.
  const auto pagePainted = [this] {
    return ScreenPixel(ScreenX(60), ScreenY(30)) == 0xFF0000 && ScreenPixel(ScreenX(1), ScreenY(1)) == 0xFF0000 &&
           ScreenPixel(ScreenX(kRect.width - 3), ScreenY(100)) == 0xFFFFFF &&
           ScreenPixel(ScreenX(60), ScreenY(140)) == 0x0000FF;
  };
  ASSERT_TRUE(PumpUntil(pagePainted)) << std::hex << ScreenPixel(ScreenX(1), ScreenY(1)) << " "
                                      << ScreenPixel(ScreenX(kRect.width - 3), ScreenY(100));
  SaveScreenshot("web_view_page.png");
  EXPECT_NE(ScreenPixel(ScreenX(-2), ScreenY(30)), 0xFF0000);
  EXPECT_NE(ScreenPixel(ScreenX(60), ScreenY(-2)), 0xFF0000);
  EXPECT_TRUE(policy.Saw(server.Url(), WebNavigationKind::kPage));

  // A right click opens no menu.
  const int windowsBefore = MappedToplevels();
  ClickAt(ScreenX(60), ScreenY(30), 3);
  Pump(std::chrono::milliseconds(1500));
  EXPECT_EQ(MappedToplevels(), windowsBefore);
  SaveScreenshot("web_view_context_click.png");

  // A link to a new window is put to the policy and opens nothing.
  ClickAt(ScreenX(60), ScreenY(90), 1);
  const std::string other = "http://127.0.0.1:" + std::to_string(server.Port()) + "/other";
  EXPECT_TRUE(PumpUntil([&] { return policy.Saw(other, WebNavigationKind::kNewWindow); }));
  Pump(std::chrono::milliseconds(500));
  EXPECT_EQ(MappedToplevels(), windowsBefore);
  EXPECT_EQ(ScreenPixel(ScreenX(60), ScreenY(30)), 0xFF0000);

  // The owner's link is put to the policy, which blanks the view.
  ClickAt(ScreenX(60), ScreenY(140), 1);
  EXPECT_TRUE(PumpUntil([&] { return policy.Saw("app:7", WebNavigationKind::kPage); }));
  EXPECT_TRUE(PumpUntil([this] {
    return ScreenPixel(ScreenX(60), ScreenY(30)) == 0xFFFFFF && ScreenPixel(ScreenX(60), ScreenY(140)) == 0xFFFFFF;
  }));
  EXPECT_TRUE(policy.Saw("about:blank", WebNavigationKind::kPage));
  SaveScreenshot("web_view_blanked.png");
}

TEST_F(WebViewTest, ADestroyedViewCallsItsPolicyNoMoreAndAMovedViewDrawsAtItsNewPlace) {
  MoveWindow(100, 724);
  PageServer server;
  auto policy = std::make_unique<RecordingPolicy>();
  std::unique_ptr<WebView> view = CreateWebView(m_window, kRect, *policy);
  ASSERT_NE(view, nullptr);
  view->Navigate(server.Url());
  view->Place(WebViewRect{kRect.x + 20, kRect.y + 10, 200, 150});
  ASSERT_TRUE(PumpUntil([this] {
    return ScreenPixel(ScreenX(25), ScreenY(15)) == 0xFF0000 && ScreenPixel(ScreenX(21), ScreenY(11)) == 0xFF0000;
  }));
  EXPECT_NE(ScreenPixel(ScreenX(10), ScreenY(15)), 0xFF0000);
  // A load under way when the view goes must not reach the freed policy (the sanitizer build
  // would see it).
  view->Navigate(server.Url());
  view.reset();
  policy.reset();
  Pump(std::chrono::milliseconds(1000));
  EXPECT_NE(ScreenPixel(ScreenX(25), ScreenY(15)), 0xFF0000);
}

TEST_F(WebViewTest, RefusesAParentItCannotHoldViews) {
  RecordingPolicy policy;
  EXPECT_EQ(CreateWebView(nullptr, kRect, policy), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_ref_sink(box);
  EXPECT_EQ(CreateWebView(box, kRect, policy), nullptr);
  g_object_unref(box);
}

}  // namespace
}  // namespace platform
