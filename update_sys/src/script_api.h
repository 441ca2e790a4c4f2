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

  virtual ~CScriptApiHost() = default;
  // The draw list the skin's frame requests go to, with its drawing state (blend mode, text
  // colour, alignment, font slot, clip).
  virtual CDrawList& DrawList() = 0;
  // The skin's images, also the skin archive's images a shaped window is made from.
  virtual CImageCache& Images() = 0;
  // The surface a frame is painted onto.
  virtual CDevice2D& BackBuffer() = 0;
  // The four font slots.
  virtual CRenderFont (&Fonts())[kFontSlots] = 0;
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

// Sets the 58 globals in L (replacing globals of those names) and makes host the renderer the
// functions draw through (null: none).
void RegisterScriptApi(lua_State* L, CScriptApiHost* host);
