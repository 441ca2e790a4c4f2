// The skin script's API: the 58 global functions the skin calls to draw its frames, load images,
// place the main window, show web pages, talk to the user, start programs, drive the update and
// start the game. RegisterScriptApi puts them into the script's Lua state; the functions of this
// header's sources (drawing, text, images, the key state, the main window and web pages) reach
// the renderer through the CScriptApiHost it was given.
//
// Contract:
//  - Every function runs on the UI thread inside a call into the script.
//  - Each function is a closure of the typed adapter of its signature whose one upvalue holds the
//    target's full address. Missing or wrong arguments arrive as zero values (0, 0.0, false,
//    null): no function raises a script error, and the answer is then 0, false or "".
//  - Registering again replaces the functions of the same names (and the host).
//  - Without a host (null), or before the main window exists, the functions that need it do
//    nothing and answer zero values.
#pragma once
#include <cstddef>

struct lua_State;
class CDevice2D;
class CDrawList;
class CImageCache;
class CRenderFont;
class CVersionOverlay;

// What the script API needs of the renderer, which implements it. All of it lives as long as the
// script's Lua state.
class CScriptApiHost {
 public:
  static constexpr int kFontSlots = 4;
  using FontSlots = CRenderFont[kFontSlots];

  virtual ~CScriptApiHost() = default;
  // The draw list the skin's frame requests go to, with its drawing state (blend mode, text
  // colour, alignment, font slot, clip).
  virtual CDrawList& DrawList() = 0;
  // The skin's images, also the skin archive's images a shaped window is made from.
  virtual CImageCache& Images() = 0;
  // The surface a frame is painted onto.
  virtual CDevice2D& BackBuffer() = 0;
  // The four font slots.
  virtual FontSlots& Fonts() = 0;
  // Whether the skin has a code page (its fonts then convert texts with the "Unicode" encoding).
  virtual bool HasCodePage() = 0;
  // The version number overlay.
  virtual CVersionOverlay& Version() = 0;
  // The embedded web pages: a named page shown at a rectangle of the main window, its address
  // changed, or the page closed. Texts are never null here (absent ones arrive as "").
  virtual void ShowWebWindow(const char* name, int x, int y, int width, int height, const char* url,
                             int style) = 0;
  virtual void ChangeWebUrl(const char* name, const char* url) = 0;
  virtual void HideWebWindow(const char* name) = 0;
};

// Number of functions RegisterScriptApi registers.
inline constexpr size_t kScriptApiCount = 58;

// The names RegisterScriptApi sets, in its order.
const char* const* ScriptApiNames();

// The primary screen's size through the main window's desktop; false (outputs untouched) when
// there is no desktop or it cannot tell.
bool GetScreenSize(int& width, int& height);

// The functions of images, drawing, text, the key state, the main window and web pages, as the
// skin calls them (the rest come from update_api.h, system_api.h and plugin_host.h).
namespace script_api {

// The host the functions below draw through (null: none).
CScriptApiHost* Host();
void SetHost(CScriptApiHost* host);

// Images: loaded afresh into the image cache, dropped from it; whether the skin has the file
// ("ucfile\<name>", a cached image or an archive image).
void RenderLoadImg(const char* name);
void RenderUnloadImg(const char* name);
bool FileExist(const char* name);

// The blend mode of following draws, held to 0..8.
void SetAlphaType(int mode);
// The clip rectangle of DrawImg and DrawStr: left, top, width, height, stored as given.
void SetClip(int left, int top, int width, int height);
// A frame of the draw list begins (nothing queued yet) and ends (the changed items are painted).
void OnBeginRender();
void OnEndRender();
// Queues the image over left..right, top..bottom, clipped to the clip rectangle: a part cut off
// at the left or top moves the image's first pixel shown by as much. Edge sums are computed in
// 64 bits and saturated, so no script value wraps.
void DrawImg(const char* image, int left, int top, int right, int bottom, float alpha);
// Queue a frame skin of the first or second form over left..right, top..bottom, unclipped.
void DrawFrame(const char* skin, int left, int top, int right, int bottom, float alpha);
void DrawFrame2(const char* skin, int left, int top, int right, int bottom, float alpha);

// Text: alignment stored as given; colour from channels 0..1 (scaled by 255, truncated, held to
// 0..255) at full alpha; a font slot (0..3; any other slot means 0) made with size and face, not
// bold, with the "Unicode" encoding when the skin has a code page; the slot DrawStr and the
// measures use (0..3; any other slot means 0).
void SetStrAlign(int horizontal, int vertical);
void SetStrColor(float r, float g, float b);
void SetFont(int slot, int size, const char* face);
void SetStrFont(int slot);
// Queues text laid out in left..right, top..bottom and drawn in that rectangle's part inside the
// clip rectangle; an empty text or a part without area queues nothing.
void DrawStr(const char* text, int left, int top, int right, int bottom, float alpha);
// The text's size in the current font slot (0 for no text or no font).
int GetStrWidth(const char* text);
int GetStrHeight(const char* text);

// Whether the virtual key (the mouse buttons included) is held down now; toggled is not held.
bool GetKeyState(int virtualKey);
// The version overlay's position and text (at most 127 bytes).
void SetVersionPos(int x, int y);
void SetVersionStr(const char* text);

// The main window: created as a rectangle (client size width x height at x, y, or centred), or
// shaped like a skin image (a file or the skin archive's image); true when it was made. A width
// or height that is not positive makes no window.
bool WindowCreate(int x, int y, int width, int height, bool centre);
bool WindowCreateFromImg(int x, int y, const char* image, bool centre);
// Minimised; centred on the screen (kept where it is when the screen size is unknown); moved
// keeping its size; resized keeping its top-left corner (a size that is not positive changes
// nothing). Nothing without a main window.
void WindowMini();
void WindowCenter();
void WindowSetPos(int x, int y);
void WindowResize(int width, int height);

// Web pages by name: shown at a rectangle with the default style (0) or a given one, pointed at
// another address, closed.
void ShowWeb(const char* name, int x, int y, int width, int height, const char* url);
void ShowWeb2(const char* name, int x, int y, int width, int height, const char* url, int style);
void ChangeUrl(const char* name, const char* url);
void HideWeb(const char* name);

}  // namespace script_api

// Sets the 58 globals in L (replacing globals of those names) and makes host the renderer the
// functions draw through (null: none).
void RegisterScriptApi(lua_State* L, CScriptApiHost* host);
