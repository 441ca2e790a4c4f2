// CRenderFont: one of the renderer's four font slots. It rasterises a text into its own glyph
// bitmap (600 x 600 pixels, through the platform's text renderer), turns every pixel the glyphs
// touched into a solid pixel of the text's colour, and blends that onto a surface. It also
// measures texts for the script.
//
// Contract:
//  - Texts and face names are native text. With an encoding (the built-in "Unicode" one, given
//    once the skin has a code page) a text is converted through it; a text that does not
//    convert, or that takes 1,024 UTF-16 units or more, counts as empty. Without one the
//    process's native text is converted as it stands.
//  - A slot never created, or whose glyph bitmap could not be made, measures every text as
//    0 x 0 and draws nothing.
//  - Drawing writes only text pixels: every pixel of the destination the glyphs do not cover
//    stays exactly as it was, and nothing is read past the drawn part of the glyph bitmap.
//  - Used on the UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "render/rect.h"

namespace ka_base {
class KaEncoding;
}
namespace platform {
class TextRenderer;
}
class CDevice2D;

class CRenderFont {
 public:
  // Side of the glyph bitmap: a text is drawn at most this many pixels wide and high.
  static constexpr int kGlyphSide = 600;
  // Bytes of a face name kept (cut at a character boundary).
  static constexpr size_t kMaxFaceBytes = 31;
  // UTF-16 units a converted text must stay below.
  static constexpr int kMaxTextUnits = 1024;

  // A slot without a font.
  CRenderFont();
  // Frees the glyph bitmap and the font.
  ~CRenderFont();
  CRenderFont(const CRenderFont&) = delete;
  CRenderFont& operator=(const CRenderFont&) = delete;

  // Makes the slot's glyph bitmap and font (releasing what it had): a character height of size
  // pixels (held to 1..kGlyphSide), bold or regular, the face matched by the platform. A glyph
  // bitmap that cannot be allocated logs "Create font bitmap fail!\n" and leaves the slot
  // without a font.
  void Create(ka_base::KaEncoding* encoding, bool bold, int size, const char* face);
  // The text's width and height in pixels; 0 for a slot without a font.
  int GetTextWidth(const char* text) const;
  int GetTextHeight(const char* text) const;
  // Draws text in colour (its alpha byte times alpha) inside layout aligned by horizontal and
  // vertical (1 centre, 2 right or bottom, anything else left or top), clipped to clip. On
  // return layout is the text's box and clip its intersection with the old clip.
  void DrawText(CDevice2D& destination, CRect& layout, CRect& clip, uint32_t colour, int horizontal, int vertical,
                float alpha, const char* text);

  // The size given at creation (0 before).
  int GetSize() const { return m_size; }
  // The face name handed to the platform, as UTF-8 (empty before creation).
  const std::string& GetFaceName() const { return m_face; }

 private:
  // Frees the glyph bitmap and the font.
  void Release();
  // The text as UTF-8 under the slot's encoding rule (see the contract).
  std::string ToUtf8(const char* text) const;

  int m_size = 0;
  std::string m_face;
  uint32_t* m_glyphs = nullptr;  // kGlyphSide x kGlyphSide pixels; null without a bitmap
  std::unique_ptr<platform::TextRenderer> m_renderer;  // null without a font
  ka_base::KaEncoding* m_encoding = nullptr;
};
