// The skin's functions for the main window and the embedded web pages.

#include <string>

#include "main_window.h"
#include "render/image_cache.h"
#include "render/window_create.h"
#include "script_api.h"

namespace {

// The main window, or null before it exists.
platform::DesktopWindow* MainWindow() { return TheMainWindow().GetWindow(); }

// An absent text as the empty one.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

bool GetScreenSize(int& width, int& height) {
  platform::WindowSystem* system = TheMainWindow().GetSystem();
  return system != nullptr && system->GetScreenSize(width, height);
}

namespace script_api {

// A window without area is no window: refused before the one that stands is replaced.
bool WindowCreate(int x, int y, int width, int height, bool centre) {
  if (width <= 0 || height <= 0) return false;
  return WindowCreateImpl(width, height, x, y, centre);
}

bool WindowCreateFromImg(int x, int y, const char* image, bool centre) {
  CScriptApiHost* host = Host();
  const ArchiveImageLookup archiveImages = [host](const std::string& name) -> const ka_base::KaImage* {
    return host != nullptr ? host->Images().FindArchiveImage(name) : nullptr;
  };
  return WindowCreateFromImgImpl(image, x, y, centre, archiveImages);
}

void WindowMini() {
  if (platform::DesktopWindow* window = MainWindow()) window->Iconify();
}

void WindowCenter() {
  platform::DesktopWindow* window = MainWindow();
  if (window == nullptr) return;
  platform::WindowGeometry geometry = window->GetGeometry();
  CentreOnScreen(geometry.width, geometry.height, geometry.x, geometry.y);
  window->SetGeometry(geometry);
}

void WindowSetPos(int x, int y) {
  platform::DesktopWindow* window = MainWindow();
  if (window == nullptr) return;
  platform::WindowGeometry geometry = window->GetGeometry();
  geometry.x = x;
  geometry.y = y;
  window->SetGeometry(geometry);
}

// A size without area is refused: the window keeps its own.
void WindowResize(int width, int height) {
  platform::DesktopWindow* window = MainWindow();
  if (window == nullptr || width <= 0 || height <= 0) return;
  platform::WindowGeometry geometry = window->GetGeometry();
  geometry.width = width;
  geometry.height = height;
  window->SetGeometry(geometry);
}

void ShowWeb(const char* name, int x, int y, int width, int height, const char* url) {
  ShowWeb2(name, x, y, width, height, url, 0);
}

void ShowWeb2(const char* name, int x, int y, int width, int height, const char* url, int style) {
  if (CScriptApiHost* host = Host()) host->ShowWebWindow(Text(name), x, y, width, height, Text(url), style);
}

void ChangeUrl(const char* name, const char* url) {
  if (CScriptApiHost* host = Host()) host->ChangeWebUrl(Text(name), Text(url));
}

void HideWeb(const char* name) {
  if (CScriptApiHost* host = Host()) host->HideWebWindow(Text(name));
}

}  // namespace script_api
