// Text rasterised for the launcher's software renderer: Pango lays out one line of text in a
// font chosen by family name (fontconfig matching, with fallback to another face for characters
// the chosen one lacks, Chinese among them) and cairo draws it into 32-bit pixels the caller owns.
//
// Contract:
//  - Face names and texts are UTF-8; an invalid sequence is replaced before Pango sees it.
//  - A text is one line: a line break starts no new line.
//  - The size is an absolute pixel height (the font's em height). Glyphs are drawn with grey
//    antialiasing and slight hinting with hinted metrics, whatever the desktop is set to, so a
//    text gives the same pixels on every machine that has the same fonts.
//  - No display is needed. A renderer belongs to one thread; renderers on different threads
//    are independent (each has its own font map).
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

// The logical size of a laid-out text in pixels: its advance width and its line height.
struct TextExtent {
  int width = 0;
  int height = 0;
};

class TextRenderer {
 public:
  // No font yet.
  TextRenderer();
  // Releases the font map.
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Selects the face, pixel height (at least 1) and weight (bold or regular) for what follows.
  // False when Pango cannot be set up; the renderer then measures 0 x 0 and draws nothing.
  bool SetFont(const char* face, int pixelHeight, bool bold);
  // The extent of text in the selected font; 0 x 0 before SetFont succeeded.
  TextExtent Measure(std::string_view text) const;
  // Draws text with its logical box at 0, 0 in opaque white over the premultiplied 0xAARRGGBB
  // pixels (width x height of them, stride bytes from one row to the next): a covered pixel
  // gets the coverage in each of its four bytes (over what was there); pixels the glyphs miss
  // and everything outside width x height are not written.
  void Draw(std::string_view text, uint32_t* pixels, int width, int height, int stride) const;

 private:
  struct Font;
  std::unique_ptr<Font> m_font;
};

}  // namespace platform
