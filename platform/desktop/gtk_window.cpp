// The GTK 3 window system: window.h on the X11 back end.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>

#include "platform/desktop/desktop.h"
#include "platform/desktop/key_codes.h"
#include "platform/desktop/window.h"
#include "platform/native_text.h"

namespace platform {
namespace {

// GTK calls back from C: an exception must never unwind through it. It is reported and the
// event counts as handled.
template <typename Body>
gboolean Guarded(const char* what, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window: %s failed: %s\n", what, error.what());
  } catch (...) {
    std::fprintf(stderr, "window: %s failed\n", what);
  }
  // Reached only after an exception. TRUE ends the handling of the event, so GTK's default action
  // does not follow a failed handler.
  return TRUE;
}

// The UTF-8 bytes of one code point.
std::string Utf8Of(uint32_t character) {
  char bytes[8] = {};
  const gint length = g_unichar_to_utf8(character, bytes);
  // g_unichar_to_utf8 writes no closing NUL and answers the number of bytes, so the text is built
  // from that length.
  return std::string(bytes, static_cast<size_t>(length));
}

// Paints pixels through cairo: the buffer is wrapped as an RGB24 image, whose top byte cairo
// ignores (the blend modes leave it 0), and copied with the source operator.
class CairoTarget : public PaintTarget {
 public:
  explicit CairoTarget(cairo_t* cr) : m_cr(cr) {}
  void PutPixels(const uint32_t* pixels, int width, int height) override {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    // The caller's rows lie width * 4 bytes apart. If cairo wanted another distance it would read
    // the rows from wrong places, so nothing is painted then.
    if (stride != width * 4) return;
    // cairo only reads the pixels of a source surface.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_RGB24, width, height, stride);
    // The context belongs to GTK's draw pass; saving and restoring keeps the operator and the
    // source set here from leaking into the rest of it.
    cairo_save(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(m_cr, image, 0, 0);
    cairo_rectangle(m_cr, 0, 0, width, height);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
    // The surface borrows the caller's pixels without copying them. The restore above has already
    // dropped the context's reference, so nothing keeps pointing at the buffer after the return.
    cairo_surface_destroy(image);
  }

 private:
  cairo_t* m_cr;
};

class GtkWindowSystem;

// One undecorated top-level window. Input becomes messages in the system's queue, while painting
// and the caption test call the handler at once, inside the GTK callback. The system and the
// handler are held by reference and must outlive the window.
class GtkDesktopWindow : public DesktopWindow {
 public:
  GtkDesktopWindow(GtkWindowSystem& system, const WindowSpec& spec, WindowHandler& handler);
  ~GtkDesktopWindow() override;
  GtkDesktopWindow(const GtkDesktopWindow&) = delete;
  GtkDesktopWindow& operator=(const GtkDesktopWindow&) = delete;

  void Show() override { gtk_widget_show_all(m_window); }
  void Iconify() override { gtk_window_iconify(GTK_WINDOW(m_window)); }
  void SetGeometry(const WindowGeometry& geometry) override;
  WindowGeometry GetGeometry() const override { return m_geometry; }
  void SetShape(const std::vector<ShapeRect>& shape) override;
  bool Invalidate() override;
  void SetCapture(bool on) override;
  void* NativeWindow() override { return m_window; }

 private:
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer self);

  void Post(WindowMessageKind kind, int x, int y, int value);
  void ButtonPress(const GdkEventButton& event);
  void ButtonRelease(const GdkEventButton& event);
  void KeyPress(const GdkEventKey& event);
  void KeyRelease(const GdkEventKey& event);

  GtkWindowSystem& m_system;
  WindowHandler& m_handler;
  // The geometry last asked for, not one read back from GTK.
  WindowGeometry m_geometry;
  // The one widget this object holds a reference to; the overlay and the area belong to their
  // containers and go with it.
  GtkWidget* m_window = nullptr;
  GtkWidget* m_overlay = nullptr;
  GtkWidget* m_area = nullptr;
  // True only after a grab that succeeded, so a refused one can be tried again.
  bool m_captured = false;
  // Double clicks: the last press that could start a pair.
  guint m_lastButton = 0;
  guint32 m_lastTime = 0;
  double m_lastX = 0, m_lastY = 0;
  // True while the last reported press may still become the first half of a double click.
  bool m_pairOpen = false;
  // Presses on the caption, whose releases are not reported (by button number 1..3).
  bool m_captionPress[4] = {};
};

// Owns what the windows share: one message queue and one set of held keys. The windows' signal
// handlers fill both while Pump or a dialog runs the GTK loop.
class GtkWindowSystem : public WindowSystem {
 public:
  std::unique_ptr<DesktopWindow> CreateWindow(const WindowSpec& spec, WindowHandler& handler) override {
    return std::make_unique<GtkDesktopWindow>(*this, spec, handler);
  }
  // Handles the GTK events that are ready and returns without waiting for more.
  void Pump() override {
    // Bounded, so a source that is always ready cannot keep the loop from its own messages.
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }
  MessageQueue& Messages() override { return m_messages; }
  bool GetScreenSize(int& width, int& height) override;
  // Answers from the events seen so far, not from the keyboard itself, so it changes only when GTK
  // events are handled.
  bool IsKeyDown(int virtualKey) override { return m_keysDown.count(virtualKey) != 0; }
  void ShowAbout(DesktopWindow* owner, const std::string& caption, const std::vector<std::string>& lines,
                 const std::string& button) override;

  void SetKeyDown(int virtualKey, bool down) {
    // 0 stands for a key or button without a virtual-key number; storing it would make all such
    // keys look like one.
    if (virtualKey == 0) return;
    if (down) {
      m_keysDown.insert(virtualKey);
    } else {
      m_keysDown.erase(virtualKey);
    }
  }
  void ReleaseAllKeys() { m_keysDown.clear(); }

 private:
  MessageQueue m_messages;
  // Virtual-key numbers of keys and mouse buttons alike. A set, so the repeated presses of a held
  // key count once and one release clears them.
  std::set<int> m_keysDown;
};

GtkDesktopWindow::GtkDesktopWindow(GtkWindowSystem& system, const WindowSpec& spec, WindowHandler& handler)
    : m_system(system), m_handler(handler) {
  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK keeps its own reference to a top-level window. This extra one keeps the pointer valid
  // until the destructor has finished with it, even after the widget is destroyed.
  g_object_ref_sink(m_window);
  GtkWindow* window = GTK_WINDOW(m_window);
  // GTK takes UTF-8, while the title comes in the program's native encoding.
  gtk_window_set_title(window, NativeToUtf8(spec.title).c_str());
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  // Keeps GTK from painting the theme's background, here and on the drawing area below, so that it
  // does not show behind the handler's pixels.
  gtk_widget_set_app_paintable(m_window, TRUE);
  // The overlay holds the drawing area and, above it, child views such as web pages.
  m_overlay = gtk_overlay_new();
  m_area = gtk_drawing_area_new();
  gtk_widget_set_app_paintable(m_area, TRUE);
  // A drawing area gets no pointer events unless they are asked for. They are taken here and not
  // on the window, so their positions count from the picture's corner.
  gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_SCROLL_MASK);
  gtk_container_add(GTK_CONTAINER(m_overlay), m_area);
  gtk_container_add(GTK_CONTAINER(m_window), m_overlay);
  // Key and focus events are delivered to the top-level window, so these are taken there.
  gtk_widget_add_events(m_window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(m_window, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(m_window, "key-release-event", G_CALLBACK(OnKeyRelease), this);
  g_signal_connect(m_window, "focus-out-event", G_CALLBACK(OnFocusOut), this);
  g_signal_connect(m_area, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(m_area, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(m_area, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(m_area, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(m_area, "scroll-event", G_CALLBACK(OnScroll), this);
  // Both calls work on the widgets made above, so they come last.
  SetGeometry(spec.geometry);
  SetShape(spec.shape);
}

// The order matters: the grab is given up while the window still exists, and the signals are cut
// before the widget is destroyed, because destroying it can raise events such as a loss of focus
// that would call back into this half-destroyed object. The own reference goes last.
GtkDesktopWindow::~GtkDesktopWindow() {
  SetCapture(false);
  g_signal_handlers_disconnect_by_data(m_window, this);
  g_signal_handlers_disconnect_by_data(m_area, this);
  gtk_widget_destroy(m_window);
  g_object_unref(m_window);
}

void GtkDesktopWindow::SetGeometry(const WindowGeometry& geometry) {
  m_geometry = geometry;
  // A window that cannot be resized takes its size from what its content requests, so the drawing
  // area must request it too. GTK needs sizes of at least 1: a width of 0 gives a window 1 wide,
  // while m_geometry keeps the 0.
  gtk_widget_set_size_request(m_area, std::max(geometry.width, 1), std::max(geometry.height, 1));
  gtk_window_resize(GTK_WINDOW(m_window), std::max(geometry.width, 1), std::max(geometry.height, 1));
  gtk_window_move(GTK_WINDOW(m_window), geometry.x, geometry.y);
}

void GtkDesktopWindow::SetShape(const std::vector<ShapeRect>& shape) {
  // No rectangles at all means no shape: the window is a full rectangle again. A list holding only
  // empty rectangles is different, as it yields an empty region that leaves nothing of the window
  // visible or clickable.
  if (shape.empty()) {
    gtk_widget_shape_combine_region(m_window, nullptr);
    gtk_widget_input_shape_combine_region(m_window, nullptr);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  for (const ShapeRect& rect : shape) {
    // Right and bottom lie just outside the rectangle: left 10 and right 30 cover 20 columns, 10
    // to 29. Empty or reversed rectangles add nothing.
    if (rect.right <= rect.left || rect.bottom <= rect.top) continue;
    const cairo_rectangle_int_t area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    cairo_region_union_rectangle(region, &area);
  }
  gtk_widget_shape_combine_region(m_window, region);
  // The input shape matches the visible one, so clicks on the parts cut away go to whatever lies
  // beneath.
  gtk_widget_input_shape_combine_region(m_window, region);
  cairo_region_destroy(region);
}

bool GtkDesktopWindow::Invalidate() {
  // Only marks the area; OnDraw runs later from the GTK loop, and several calls before that share
  // one paint.
  gtk_widget_queue_draw(m_area);
  return true;
}

void GtkDesktopWindow::SetCapture(bool on) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  // Asking for the present state does nothing, so captures are not counted: a single release ends
  // them however often capture was switched on.
  if (on == m_captured || seat == nullptr) return;
  if (!on) {
    gdk_seat_ungrab(seat);
    m_captured = false;
    return;
  }
  // The GDK window exists only once the widget is realized, which showing the window does.
  GdkWindow* window = gtk_widget_get_window(m_area);
  if (window == nullptr) return;  // not on the screen yet
  // The grab keeps moves and releases coming while the pointer is outside the window. It can be
  // refused, for instance when another program holds the pointer; m_captured then stays false.
  m_captured = gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr,
                             nullptr) == GDK_GRAB_SUCCESS;
}

// Queues the message only, so the program acts on it after the GTK callback has returned and may
// then even delete the window.
void GtkDesktopWindow::Post(WindowMessageKind kind, int x, int y, int value) {
  WindowMessage message;
  message.kind = kind;
  message.x = x;
  message.y = y;
  message.value = value;
  m_system.Messages().Post(message);
}

gboolean GtkDesktopWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  return Guarded("close", [&] {
    static_cast<GtkDesktopWindow*>(self)->Post(WindowMessageKind::kClose, 0, 0, 0);
    return TRUE;  // the program decides; the window stays until it is deleted
  });
}

gboolean GtkDesktopWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  return Guarded("paint", [&] {
    CairoTarget target(cr);
    // Painted at once and not through the queue, because the cairo context is valid only during
    // this callback.
    static_cast<GtkDesktopWindow*>(self)->m_handler.OnPaint(target);
    return TRUE;
  });
}

gboolean GtkDesktopWindow::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  return Guarded("button press", [&] {
    static_cast<GtkDesktopWindow*>(self)->ButtonPress(*event);
    return TRUE;
  });
}

gboolean GtkDesktopWindow::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  return Guarded("button release", [&] {
    static_cast<GtkDesktopWindow*>(self)->ButtonRelease(*event);
    return TRUE;
  });
}

gboolean GtkDesktopWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  return Guarded("motion", [&] {
    // Rounded down, not towards zero: during a capture the pointer can be left of the window, and
    // -0.5 must become -1, outside, where a plain cast would give 0, inside.
    static_cast<GtkDesktopWindow*>(self)->Post(WindowMessageKind::kMouseMove, static_cast<int>(std::floor(event->x)),
                                               static_cast<int>(std::floor(event->y)), 0);
    return TRUE;
  });
}

gboolean GtkDesktopWindow::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  return Guarded("scroll", [&] {
    // Stays 0 for sideways scrolling, which posts nothing. Up and down arrive as whole steps,
    // because smooth scrolling is not among the events asked for.
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP) delta = 120;
    if (event->direction == GDK_SCROLL_DOWN) delta = -120;
    if (delta != 0) {
      // Unlike moves and clicks, the wheel reports the pointer's position on the screen, not in
      // the window.
      static_cast<GtkDesktopWindow*>(self)->Post(WindowMessageKind::kMouseWheel,
                                                 static_cast<int>(std::floor(event->x_root)),
                                                 static_cast<int>(std::floor(event->y_root)), delta);
    }
    return TRUE;
  });
}

gboolean GtkDesktopWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  return Guarded("key press", [&] {
    static_cast<GtkDesktopWindow*>(self)->KeyPress(*event);
    // TRUE keeps GTK's own key bindings for the window, such as moving the focus, from running as
    // well.
    return TRUE;
  });
}

gboolean GtkDesktopWindow::OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
  return Guarded("key release", [&] {
    static_cast<GtkDesktopWindow*>(self)->KeyRelease(*event);
    return TRUE;
  });
}

gboolean GtkDesktopWindow::OnFocusOut(GtkWidget*, GdkEvent*, gpointer self) {
  return Guarded("focus out", [&] {
    // Releases made in another window are never seen: no key stays down for ever.
    static_cast<GtkDesktopWindow*>(self)->m_system.ReleaseAllKeys();
    // FALSE lets GTK go on with its own handling of the focus change.
    return FALSE;
  });
}

// Virtual-key number of a mouse button (0 for buttons the launcher does not know).
int ButtonKey(guint button) {
  switch (button) {
    case 1:
      return kVkLButton;
    case 2:
      return kVkMButton;
    case 3:
      return kVkRButton;
    default:
      return 0;
  }
}

// Turns a plain press into at most one message. A press on the caption posts none, one that
// completes a pair posts a double click, and others post a button down and are remembered for the
// next press.
void GtkDesktopWindow::ButtonPress(const GdkEventButton& event) {
  // GTK's own double-click events come after a second plain press; the pair is found below.
  if (event.type != GDK_BUTTON_PRESS) return;
  // Recorded before the filter below, so IsKeyDown knows the middle button too although it posts
  // no messages.
  m_system.SetKeyDown(ButtonKey(event.button), true);
  if (event.button != 1 && event.button != 3) return;
  const int x = static_cast<int>(std::floor(event.x));
  const int y = static_cast<int>(std::floor(event.y));
  // Cleared first, because the release of an earlier caption press may never have arrived; a mark
  // left over from it would swallow the release of this press.
  m_captionPress[event.button] = false;
  if (m_handler.OnHitCaption(x, y)) {
    m_captionPress[event.button] = true;
    // A caption press between two clicks keeps them from counting as a double click.
    m_pairOpen = false;
    if (event.button == 1) {
      // Hands the drag to the window manager, which then follows the pointer itself, so the
      // release may not come back here. A right press on the caption is only swallowed.
      gtk_window_begin_move_drag(GTK_WINDOW(m_window), 1, static_cast<int>(event.x_root),
                                 static_cast<int>(event.y_root), event.time);
    }
    return;
  }
  // The user's desktop settings replace these starting values, in milliseconds and pixels.
  gint pairTime = 400, pairDistance = 5;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &pairTime, "gtk-double-click-distance",
               &pairDistance, nullptr);
  // Event times are 32-bit milliseconds that wrap, and the unsigned difference stays right across
  // the wrap: a press at 2^32 - 100 and one at 50 are 150 ms apart. The distance is tested on each
  // axis by itself.
  const bool pair = m_pairOpen && event.button == m_lastButton && event.time - m_lastTime <= guint32(pairTime) &&
                    std::fabs(event.x - m_lastX) <= pairDistance && std::fabs(event.y - m_lastY) <= pairDistance;
  const bool left = event.button == 1;
  if (pair) {
    m_pairOpen = false;  // a third press starts a new pair
    // Takes the place of the second button down, so a double click reads as down, up, double
    // click, up.
    Post(left ? WindowMessageKind::kLButtonDblClk : WindowMessageKind::kRButtonDblClk, x, y, 0);
    return;
  }
  m_pairOpen = true;
  m_lastButton = event.button;
  m_lastTime = event.time;
  m_lastX = event.x;
  m_lastY = event.y;
  Post(left ? WindowMessageKind::kLButtonDown : WindowMessageKind::kRButtonDown, x, y, 0);
}

void GtkDesktopWindow::ButtonRelease(const GdkEventButton& event) {
  // Done before the caption test, so the button counts as released even when no message is posted.
  m_system.SetKeyDown(ButtonKey(event.button), false);
  if (event.button != 1 && event.button != 3) return;
  if (m_captionPress[event.button]) {
    // The mark covers one release only; later clicks are reported again.
    m_captionPress[event.button] = false;
    return;
  }
  Post(event.button == 1 ? WindowMessageKind::kLButtonUp : WindowMessageKind::kRButtonUp,
       static_cast<int>(std::floor(event.x)), static_cast<int>(std::floor(event.y)), 0);
}

// The key's symbol on its first level (without Shift), which names the physical key.
uint32_t BaseSymbol(const GdkEventKey& event) {
  guint symbol = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  // Looks the hardware key up with no modifiers in the first layout group: on a US keyboard,
  // Shift+1 gives the symbol of 1 and not the exclamation mark.
  if (keymap != nullptr && gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, GdkModifierType(0),
                                                               0, &symbol, nullptr, nullptr, nullptr)) {
    // The keypad's digits depend on Num Lock, which the level-one lookup ignores.
    if (event.keyval >= GDK_KEY_KP_0 && event.keyval <= GDK_KEY_KP_9) return event.keyval;
    return symbol;
  }
  // Without a keymap entry, the symbol as typed is the best that is known.
  return event.keyval;
}

void GtkDesktopWindow::KeyPress(const GdkEventKey& event) {
  // Key messages follow the physical key and character messages the typed symbol: on a US
  // keyboard, Shift+1 is looked up here as 1, and further down as the exclamation mark.
  const int key = VirtualKeyFromKeySymbol(BaseSymbol(event));
  // Set before the system keys leave below, so IsKeyDown also knows Alt and F10.
  m_system.SetKeyDown(key, true);
  const bool alt = (event.state & GDK_MOD1_MASK) != 0;
  if (alt || key == kVkMenu || key == kVkF10) {
    // System keys stay with the window: the script never sees them.
    if (alt && key == kVkF4) Post(WindowMessageKind::kClose, 0, 0, 0);
    // The slash is accepted as well as the question mark, so the shortcut works without Shift
    // where both share a key.
    if (alt && (event.keyval == GDK_KEY_question || event.keyval == GDK_KEY_slash)) {
      Post(WindowMessageKind::kCommand, 0, 0, kAboutCommand);
    }
    return;
  }
  // A key without a virtual-key number posts no key down, but may still type a character below.
  if (key != 0) Post(WindowMessageKind::kKeyDown, 0, 0, key);
  const uint32_t character = CharacterFromKeySymbol(event.keyval, (event.state & GDK_CONTROL_MASK) != 0);
  if (character == 0) return;
  // One character can take several bytes in the native encoding. Each is posted as its own
  // message, in order, and the receiver has to join them again.
  for (const char byte : Utf8ToNative(Utf8Of(character))) {
    // Through unsigned char, so that byte 0xD6 arrives as 214 and not as -42 where char is signed.
    Post(WindowMessageKind::kChar, 0, 0, static_cast<unsigned char>(byte));
  }
}

void GtkDesktopWindow::KeyRelease(const GdkEventKey& event) {
  const int key = VirtualKeyFromKeySymbol(BaseSymbol(event));
  m_system.SetKeyDown(key, false);
  // X reports the modifiers as they were before the event, so the release of Alt itself still
  // carries the Alt bit. The key has already been taken out of the held set above, whatever is
  // posted.
  if ((event.state & GDK_MOD1_MASK) != 0 || key == kVkMenu || key == kVkF10 || key == 0) return;
  Post(WindowMessageKind::kKeyUp, 0, 0, key);
}

// Writes width and height only when it answers true; on failure the caller's values stay as they
// were.
bool GtkWindowSystem::GetScreenSize(int& width, int& height) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A desktop may have no monitor marked as primary; the first one serves then.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return false;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return false;
  width = area.width;
  height = area.height;
  return true;
}

// Does not return until the box is closed. gtk_dialog_run runs a GTK loop of its own meanwhile, so
// the other windows still repaint, and messages they post wait in the queue until the caller reads
// it again.
void GtkWindowSystem::ShowAbout(DesktopWindow* owner, const std::string& caption,
                                const std::vector<std::string>& lines, const std::string& button) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  if (owner != nullptr && owner->NativeWindow() != nullptr) {
    // Keeps the box above its owner; without an owner it is centred on the screen instead.
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(owner->NativeWindow()));
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(row), 12);
  gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_DIALOG), FALSE,
                     FALSE, 0);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  for (const std::string& line : lines) {
    // gtk_label_new takes plain text, so markup characters and underscores in a line show as they
    // are.
    GtkWidget* label = gtk_label_new(line.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_pack_start(GTK_BOX(texts), label, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(row), texts, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);
  gtk_dialog_add_button(GTK_DIALOG(dialog), button.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // GTK 3 widgets start hidden, so the row and its labels have to be shown along with the dialog.
  gtk_widget_show_all(dialog);
  gtk_dialog_run(GTK_DIALOG(dialog));
  // gtk_dialog_run only ends the loop. This removes the box, and its children go with it.
  gtk_widget_destroy(dialog);
}

}  // namespace

WindowSystem* GetDesktopWindowSystem() {
  // OpenDesktop keeps its first result, so after a failure each later call answers null too.
  if (!OpenDesktop()) return nullptr;
  // Made on the first call that finds the desktop open, and never deleted, so the reference that
  // each window holds to it stays valid until the process ends.
  static GtkWindowSystem* const system = new GtkWindowSystem;
  return system;
}

}  // namespace platform
