/*
 * Builds a small image of the version text once and adds it onto the back buffer whenever
 * BlendOnto is called. SetText matters only before CreateVersionImage, while the position is read
 * at each blend, so SetPos works at any time.
 */
#include "render/version_overlay.h"

#include <cstdint>
#include <cstdio>

#include "render/blend_pixels.h"
#include "render/native_cut.h"

namespace {

constexpr uint32_t kGlyphPixel = 0xFFFFFFFF;

// The glyphs of "0" to "9" and ".": seven rows from the top, each four bits from the left
// column (bit 3) to the right (bit 0).
constexpr uint8_t kDigits[10][CVersionOverlay::kGlyphHeight] = {
    {0xF, 0x9, 0x9, 0x9, 0x9, 0x9, 0xF},  // 0
    {0x6, 0x2, 0x2, 0x2, 0x2, 0x2, 0xF},  // 1
    {0xF, 0x1, 0x1, 0xF, 0x8, 0x8, 0xF},  // 2
    {0xF, 0x1, 0x1, 0x7, 0x1, 0x1, 0xF},  // 3
    {0x9, 0x9, 0x9, 0xF, 0x1, 0x1, 0x1},  // 4
    {0xF, 0x8, 0x8, 0xF, 0x1, 0x1, 0xF},  // 5
    {0xF, 0x8, 0x8, 0xF, 0x9, 0x9, 0xF},  // 6
    {0xF, 0x9, 0x1, 0x1, 0x1, 0x1, 0x1},  // 7
    {0xF, 0x9, 0x9, 0xF, 0x9, 0x9, 0xF},  // 8
    {0xF, 0x9, 0x9, 0xF, 0x1, 0x1, 0xF},  // 9
};
constexpr uint8_t kDot[CVersionOverlay::kGlyphHeight] = {0x0, 0x0, 0x0, 0x0, 0x0, 0x6, 0x6};

// The glyph of a character, or null for one the font lacks.
const uint8_t* GlyphOf(char c) {
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  return c == '.' ? kDot : nullptr;
}

}  // namespace

CVersionOverlay::CVersionOverlay() {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", 1, 1, 1, 356);
  m_text = text;
}

void CVersionOverlay::SetPos(int x, int y) {
  m_x = x;
  m_y = y;
}

void CVersionOverlay::SetText(const char* text) { m_text = CutNativeText(text, kMaxTextBytes); }

void CVersionOverlay::CreateVersionImage(const CDevice2D& backBuffer) {
  // Dropping the old image first means an empty text or a failed Resize leaves no overlay rather
  // than an outdated one.
  m_image.reset();
  if (m_text.empty()) return;
  auto image = std::make_unique<CDevice2D>();
  const int width = static_cast<int>(m_text.size()) * kCellWidth;
  if (!image->Resize(width, kGlyphHeight, 0)) return;
  for (size_t cell = 0; cell < m_text.size(); ++cell) {
    const uint8_t* glyph = GlyphOf(m_text[cell]);
    if (glyph == nullptr) continue;
    for (int row = 0; row < kGlyphHeight; ++row) {
      // Only four of the cell's five columns are drawn; the fifth is the gap between characters.
      for (int column = 0; column < 4; ++column) {
        if ((glyph[row] >> (3 - column) & 1) == 0) continue;
        image->GetPixels()[row * width + static_cast<int>(cell) * kCellWidth + column] = kGlyphPixel;
      }
    }
  }
  // Only x marks the overlay as unplaced. On a 640 x 480 buffer the 45-pixel image lands at 590,
  // 471; the result is stored, so a later build keeps that position.
  if (m_x == kUnplaced) {
    m_x = backBuffer.GetWidth() - width - 5;
    m_y = backBuffer.GetHeight() - kGlyphHeight - 2;
  }
  m_image = std::move(image);
}

void CVersionOverlay::BlendOnto(CDevice2D& backBuffer) const {
  if (m_image == nullptr) return;
  backBuffer.BlitSurface(m_x, m_y, m_image->GetWidth(), m_image->GetHeight(), *m_image, 0, 0, kBlendAdd, 1.0f);
}
