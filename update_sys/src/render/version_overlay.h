// CVersionOverlay: the launcher's version number, drawn from a built-in font of 4 x 7 digit
// glyphs and added onto the back buffer at every paint, so the skin cannot hide it.
//
// Contract:
//  - The text defaults to "1.1.1.356" and holds at most 127 bytes (a longer one is cut at a
//    character boundary). "0" to "9" and "." are drawn; any other character leaves its 5-pixel
//    cell empty.
//  - CreateVersionImage builds the overlay once, before the first frame; a later text does not
//    rebuild it, a later position moves it. Without a position set, the overlay sits 5 pixels
//    from the right and 2 from the bottom of the back buffer.
//  - Used on the UI thread only.
#pragma once
#include <memory>
#include <string>

#include "render/device_2d.h"

class CVersionOverlay {
 public:
  // The x position that means "not placed yet".
  static constexpr int kUnplaced = -1000;
  static constexpr size_t kMaxTextBytes = 127;
  static constexpr int kCellWidth = 5;
  static constexpr int kGlyphHeight = 7;

  // The default text, not placed, no overlay yet.
  CVersionOverlay();

  // Places the overlay's top-left corner (back-buffer coordinates).
  void SetPos(int x, int y);
  // The text the overlay is built from (native text, cut to kMaxTextBytes).
  void SetText(const char* text);
  const std::string& GetText() const { return m_text; }
  // The position; x is kUnplaced until placed.
  int GetX() const { return m_x; }
  int GetY() const { return m_y; }

  // Replaces the overlay with one drawn from the current text (none for an empty text), placed
  // at the bottom right of backBuffer when no position was set.
  void CreateVersionImage(const CDevice2D& backBuffer);
  // Adds the overlay onto backBuffer at the position (mode 5, alpha 1); nothing without one.
  void BlendOnto(CDevice2D& backBuffer) const;
  // The overlay, or null before CreateVersionImage or for an empty text.
  const CDevice2D* GetImage() const { return m_image.get(); }
  // Deletes the overlay (at shutdown).
  void Release() { m_image.reset(); }

 private:
  int m_x = kUnplaced;
  int m_y = 0;
  std::string m_text;
  std::unique_ptr<CDevice2D> m_image;
};
