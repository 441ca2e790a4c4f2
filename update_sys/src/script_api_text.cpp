// The skin's functions for text: alignment, colour, fonts, queued texts and their measures.

#include <cstdint>

#include "ka_encoding_mgr.h"
#include "render/device_2d.h"
#include "render/draw_list.h"
#include "render/rect.h"
#include "render/render_font.h"
#include "script_api.h"

namespace script_api {

namespace {

// slot when it names one of the font slots, else slot 0.
int FontSlot(int slot) { return slot >= 0 && slot < CScriptApiHost::kFontSlots ? slot : 0; }

// A colour channel from 0..1 to 0..255: scaled, truncated toward zero (MakeArgb limits it).
int Channel(float value) { return TruncateToInt(static_cast<double>(value) * 255.0); }

// The font of the current slot, or null without a host.
const CRenderFont* CurrentFont() {
  CScriptApiHost* host = Host();
  return host != nullptr ? &host->Fonts()[FontSlot(host->DrawList().State().fontSlot)] : nullptr;
}

}  // namespace

void SetStrAlign(int horizontal, int vertical) {
  CScriptApiHost* host = Host();
  if (host == nullptr) return;
  host->DrawList().State().alignHorizontal = horizontal;
  host->DrawList().State().alignVertical = vertical;
}

void SetStrColor(float r, float g, float b) {
  if (CScriptApiHost* host = Host()) host->DrawList().State().textColour = MakeArgb(255, Channel(r), Channel(g), Channel(b));
}

void SetFont(int slot, int size, const char* face) {
  CScriptApiHost* host = Host();
  if (host == nullptr) return;
  ka_base::KaEncoding* encoding = host->HasCodePage() ? ka_base::kaGetUnicodeEncoding() : nullptr;
  host->Fonts()[FontSlot(slot)].Create(encoding, false, size, face != nullptr ? face : "");
}

// A slot outside the fonts would index past them in every measure and draw: it means slot 0.
void SetStrFont(int slot) {
  if (CScriptApiHost* host = Host()) host->DrawList().State().fontSlot = FontSlot(slot);
}

void DrawStr(const char* text, int left, int top, int right, int bottom, float alpha) {
  CScriptApiHost* host = Host();
  if (host == nullptr || text == nullptr || *text == '\0') return;
  CDrawList& list = host->DrawList();
  const CDrawState& state = list.State();
  const CRect layout{left, top, right, bottom};
  const CRect item = Intersect(layout, RectFromSize(state.clipLeft, state.clipTop, state.clipWidth, state.clipHeight));
  if (item.IsEmpty()) return;
  list.AddDrawStr(text, item, layout, alpha);
}

int GetStrWidth(const char* text) {
  const CRenderFont* font = CurrentFont();
  return font != nullptr ? font->GetTextWidth(text) : 0;
}

int GetStrHeight(const char* text) {
  const CRenderFont* font = CurrentFont();
  return font != nullptr ? font->GetTextHeight(text) : 0;
}

}  // namespace script_api
