// CRender: the launcher's skinned, script-driven face. It opens the skin (the archive
// "ucfile.kap" and loose files under "ucfile\"), loads the message table and the skin script
// "render.lua" into the script host, registers the script API, creates the main window, and from
// then on turns the main loop's frames and the window's input into calls of the script's global
// functions ("OnRender", "OnMouseMove", ...). Drawing happens inside those calls through the
// script API, which reaches the renderer's surfaces, images, fonts and draw list through
// TheRender().
//
// Contract:
//  - One renderer, TheRender(). Everything runs on the UI thread; every call into the script
//    after start-up is made under the script lock, which the owning thread may enter again.
//  - A skin file is looked for first as "ucfile\<name>" through the engine's file system (a loose
//    file or one of "game.kap"), then as an entry of "ucfile.kap". The archive is open only while
//    Init runs: scripts the skin includes then are read from it, later includes find nothing.
//  - Each of the eleven input events (ScriptEvent) is raised while its enabled flag is set; the
//    first failure of its handler (missing, or raising an error) is logged once and clears the
//    flag for the rest of the run. Button presses capture the mouse; releases and double clicks
//    let it go.
//  - "OnHitCaption" has no flag: a failure is logged at every hit test and answers "no caption".
//  - Failures of the script's handlers are logged on the root logger, never shown and never end
//    the program; Init and StartUp answer false when start-up must end (after a box where the
//    user is told).
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "main_window.h"
#include "render/device_2d.h"
#include "render/draw_list.h"
#include "render/image_cache.h"
#include "render/render_font.h"
#include "render/version_overlay.h"
#include "render/web_window.h"
#include "script_api.h"

namespace ka_base {
class KaUnzip;
}
namespace ka_script {
class KaLuaScript;
}

class CRender : public CMainWndClient, public CScriptApiHost {
 public:
  // The input events the script hears, each with its own enabled flag.
  enum ScriptEvent : int {
    kMouseMove,
    kMouseWheel,
    kMouseLDown,
    kMouseLUp,
    kMouseLDbClk,
    kMouseRDown,
    kMouseRUp,
    kMouseRDbClk,
    kKeyDown,
    kKeyUp,
    kChar,
    kEventCount
  };
  // Characters of the code page name kept.
  static constexpr size_t kMaxCodePage = 99;
  // The font size of slot 0 when the script does not give one.
  static constexpr int kDefaultFontSize = 16;
  // The default window's client size.
  static constexpr int kDefaultWidth = 640;
  static constexpr int kDefaultHeight = 480;

  using FontSlots = CRenderFont[kFontSlots];

  // The script function an event calls ("OnMouseMove", ...).
  static const char* EventName(ScriptEvent event);

  // No script, every event enabled, nothing captured, no code page.
  CRender();
  ~CRender() override;
  CRender(const CRender&) = delete;
  CRender& operator=(const CRender&) = delete;

  // Everything up to the first run of the skin script; false ends start-up.
  bool Init() override;
  // Font size, the script's "Startup", the install path, the main window, font slot 0 and the
  // surfaces, then shows the window; false ends start-up.
  bool StartUp() override;
  bool HasDefaultImage() override { return m_started; }
  // Raises "OnStart", sizes the back buffer to the window and builds the version overlay.
  void OnFirstRender() override;
  // Raises "OnRender"; false only before StartUp completed.
  bool Render() override;
  // Raises "OnStop", releases the script and frees images and surfaces. Safe to repeat.
  void Shutdown() override;
  void PresentToWindow(platform::PaintTarget& target) override;

  void OnMouseMove(int x, int y) override;
  void OnMouseWheel(int delta, int x, int y) override;
  void OnMouseLDown(int x, int y) override;
  void OnMouseLUp(int x, int y) override;
  void OnMouseLDbClk(int x, int y) override;
  void OnMouseRDown(int x, int y) override;
  void OnMouseRUp(int x, int y) override;
  void OnMouseRDbClk(int x, int y) override;
  void OnKeyDown(int key) override;
  void OnKeyUp(int key) override;
  void OnChar(int character) override;
  // Whether the script's "OnHitCaption" calls the client point caption (a non-zero number).
  bool OnHitCaption(int x, int y) override;
  // Raises "OnConfigChanged" (the main window brings it to the UI thread).
  void OnConfigChanged() override;

  // The skin script; null before Init loaded it and after Shutdown.
  ka_script::KaLuaScript* GetScript() const { return m_script; }
  // The lock held around every call into the script after start-up.
  std::recursive_mutex& ScriptLock() { return m_scriptLock; }
  // What the script API draws with and into.
  CDevice2D& BackBuffer() override { return m_backBuffer; }
  CVersionOverlay& Version() override { return m_version; }
  CImageCache& Images() override { return m_images; }
  CDrawList& DrawList() override { return m_drawList; }
  FontSlots& Fonts() override { return m_fonts; }
  bool HasCodePage() override { return !m_codePage.empty(); }
  void ShowWebWindow(const char* name, int x, int y, int width, int height, const char* url,
                     int style) override;
  void ChangeWebUrl(const char* name, const char* url) override;
  void HideWebWindow(const char* name) override;
  // The code page name of the skin ("" when it gave none).
  const std::string& GetCodePage() const { return m_codePage; }
  bool IsEventEnabled(ScriptEvent event) const { return m_enabled[event]; }
  bool IsMouseCaptured() const { return m_captured; }

 private:
  // Calls the event's handler with args under the lock while it is enabled.
  template <typename... Args>
  void Raise(ScriptEvent event, const char* format, Args... args);
  // Calls a handler without arguments or results under the lock; a failure is logged with the
  // caller's name.
  void RaiseUnlisted(const char* function, const char* caller);
  void Capture();
  void ReleaseCapture();
  // The steps of Init: the code page, the message table, the script and the archive's images.
  // zip is the skin archive, null when it did not open.
  bool ReadCodePage(ka_base::KaUnzip* zip);
  bool LoadMessageTable(ka_base::KaUnzip* zip);
  bool LoadSkinScript(ka_base::KaUnzip* zip);
  void DecodeArchiveImages(ka_base::KaUnzip& zip);
  // The web pages, made over the main window when the skin first shows one; null before.
  CWebWindows* WebWindows();
  // Shows the stop box of a failed start (text as it stands, caption "msg_error").
  void StopBox(const char* text);

  ka_script::KaLuaScript* m_script = nullptr;
  CDevice2D m_backBuffer;
  CVersionOverlay m_version;
  CImageCache m_images;
  CRenderFont m_fonts[kFontSlots];
  CDrawList m_drawList;
  std::unique_ptr<CWebWindows> m_web;
  std::recursive_mutex m_scriptLock;
  bool m_captured = false;
  bool m_enabled[kEventCount];
  bool m_started = false;
  std::string m_codePage;
};

// The program's renderer.
CRender& TheRender();

// The script host's read hook while Init runs: the skin archive's entry of that name and a NUL
// behind it, size set without the NUL; null when there is no archive or entry, the entry is
// larger than a script may be, or it delivers fewer bytes than its length.
char* ReadUcFileCallback(const char* name, int32_t* size);
// Releases what ReadUcFileCallback answered.
void FreeUcFileCallback(char* buffer);
