// CDevice2D: a software 32-bit pixel surface. The back buffer the skin is drawn into, every image
// the skin loads and the version overlay are surfaces; drawing between them tiles, clips and
// blends through BlendPixels (blend_pixels.h), which also fixes the pixel layout.
//
// Contract:
//  - A surface starts empty: 0 x 0, no pixels, not dirty. Its pixels come from the engine's
//    memory API and belong to it.
//  - Every write unions the rectangle it was asked to write into the dirty rectangle (right and
//    bottom exclusive) and sets the dirty flag; the owner reads and clears them.
//  - Sizes are checked before anything is allocated: each side within the image caps, the
//    pixel count computed in 64 bits. A size that is refused, or memory that runs out, leaves
//    the surface empty and answers false.
//  - A source without pixels (zero width or height) is never tiled: such a blit draws nothing,
//    and no offset or rectangle from a script can make it divide by zero or loop without end.
//  - A surface belongs to one thread (the UI thread).
#pragma once
#include <cstdint>
#include <string>

#include "render/rect.h"

namespace ka_base {
class KaImage;
}

// The pixel 0xAARRGGBB of four channel values, each clamped to 0..255.
uint32_t MakeArgb(int alpha, int red, int green, int blue);
// value truncated toward zero, saturated to the int range; NaN gives 0.
int TruncateToInt(double value);
// The path "ucfile\<name>" of a skin file; empty when it exceeds 255 characters.
std::string UcFilePath(const char* name);
// Whether the engine's file system holds UcFilePath(name) as a file.
bool UcFileIsFile(const char* name);

class CDevice2D {
 public:
  // An empty surface.
  CDevice2D() = default;
  // Frees the pixels.
  virtual ~CDevice2D();

  CDevice2D(const CDevice2D&) = delete;
  CDevice2D& operator=(const CDevice2D&) = delete;

  // The size in pixels (0 x 0 when empty).
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  // The pixels, width x height of them; null for an empty surface.
  uint32_t* GetPixels() { return m_pixels; }
  const uint32_t* GetPixels() const { return m_pixels; }
  // The pixel at (x, y), which must lie on the surface.
  uint32_t PixelAt(int x, int y) const { return m_pixels[static_cast<int64_t>(y) * m_width + x]; }

  // Whether anything was written since ClearDirty.
  bool IsDirty() const { return m_dirty; }
  // The area written since the flag was last cleared (meaningful while IsDirty).
  const CRect& GetDirtyRect() const { return m_dirtyRect; }
  // Forgets what was written.
  void ClearDirty() { m_dirty = false; }
  // Unions area into the dirty rectangle; an empty area changes nothing.
  void AddDirty(const CRect& area);

  // Every pixel becomes colour; the whole surface becomes dirty.
  void Clear(uint32_t colour);
  // A new buffer of width x height pixels cleared to colour when the size differs; the same size
  // keeps the pixels as they are. 0 x 0 empties the surface. False (surface empty) for a negative
  // or refused size.
  bool Resize(int width, int height, uint32_t colour);
  // The decoded image's pixels (R, G, B, A bytes), red and blue exchanged; the alpha byte is kept
  // only when name contains "tga" (case-sensitive), else 255. The whole surface becomes dirty.
  // False, the surface left empty, for an image without pixels or of a refused size.
  bool LoadFromImage(const ka_base::KaImage& image, const char* name);
  // Decodes "ucfile\<name>" through the engine's file system and fills the surface from it.
  // False without a log line when there is no such file (or the path exceeds 255 characters);
  // false with the info line "文件 %s 打开失败\n" when it does not decode.
  bool LoadFromFile(const char* name);

  // Tiles the source over the rectangle x, y, width, height with mode and alpha: the first band
  // starts at source column sourceX and row sourceY (taken modulo the source's size, so any
  // offset works), every later band at 0. The whole rectangle becomes dirty, even the part off
  // the surface.
  void Blit(int x, int y, int width, int height, const uint32_t* source, int sourceWidth, int sourceHeight,
            int sourceX, int sourceY, int mode, float alpha);
  // Blit with the pixels and size of a source surface.
  void BlitSurface(int x, int y, int width, int height, const CDevice2D& source, int sourceX, int sourceY,
                   int mode, float alpha);

 private:
  // Frees the pixels; the surface becomes 0 x 0.
  void Release();
  // A buffer for width x height pixels (unfilled), replacing the old one; false leaves it empty.
  bool Allocate(int width, int height);

  bool m_dirty = false;
  CRect m_dirtyRect;
  int m_width = 0;
  int m_height = 0;
  uint32_t* m_pixels = nullptr;
};
