/*
 * Holds 32-bit pixels in one engine-allocated buffer and records which area was written. Filling,
 * resizing and loading go through Allocate, which sets pointer and size together, so a non-null
 * buffer matches m_width x m_height. Loading from a file resolves the name under ucfile, decodes
 * it and converts the channel order. Blit turns one tiled request into several BlendPixels calls,
 * each within a single copy of the source. The dirty area grows with each write until the owner
 * clears it.
 */
#include "render/device_2d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "ka_base.h"
#include "ka_file.h"
#include "ka_log.h"
#include "ka_memory.h"
#include "math/kam_image.h"
#include "render/blend_pixels.h"

namespace {

// The longest path a surface is loaded from; a longer one counts as a missing file.
constexpr size_t kMaxPathLength = 255;

}  // namespace

uint32_t MakeArgb(int alpha, int red, int green, int blue) {
  const auto byte = [](int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
  return byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

std::string UcFilePath(const char* name) {
  std::string path = std::string("ucfile\\") + (name != nullptr ? name : "");
  // The limit covers the whole path: the prefix takes 7 bytes, so a name may have at most 248.
  return path.size() <= kMaxPathLength ? path : std::string();
}

bool UcFileIsFile(const char* name) {
  const std::string path = UcFilePath(name);
  ka_base::KaFile* fileSystem = ka_base::kaGetBaseFileSystem();
  return !path.empty() && fileSystem != nullptr && fileSystem->IsFile(path.c_str());
}

int TruncateToInt(double value) {
  // NaN must be caught first, because it fails both comparisons below and would reach the cast.
  // The cast is undefined for NaN and for values outside int, hence the limits: 3e9 gives
  // 2147483647, while -2.7 passes through and gives -2.
  if (std::isnan(value)) return 0;
  if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

CDevice2D::~CDevice2D() { Release(); }

// Pointer and size are reset together so that later calls see an empty surface. The dirty flag and
// rectangle stay as they were.
void CDevice2D::Release() {
  KA_FREE(m_pixels);
  m_pixels = nullptr;
  m_width = 0;
  m_height = 0;
}

bool CDevice2D::Allocate(int width, int height) {
  Release();
  if (width < 0 || height < 0) return false;
  if (width == 0 || height == 0) return true;
  if (!ka_base::KaImage::SizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 1)) return false;
  // Multiplied in 64 bits because the allocator takes a 32-bit byte count: 32768 x 32768 pixels
  // need 4294967296 bytes, one more than that count can hold.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * sizeof(uint32_t);
  if (bytes > std::numeric_limits<uint32_t>::max()) return false;
  m_pixels = static_cast<uint32_t*>(KA_MALLOC(static_cast<uint32_t>(bytes)));
  if (m_pixels == nullptr) return false;
  m_width = width;
  m_height = height;
  return true;
}

void CDevice2D::AddDirty(const CRect& area) {
  if (area.IsEmpty()) return;
  // After ClearDirty the old rectangle is still stored, so the first new area replaces it instead
  // of being joined to it.
  m_dirtyRect = m_dirty ? Union(m_dirtyRect, area) : area;
  m_dirty = true;
}

void CDevice2D::Clear(uint32_t colour) {
  if (m_pixels == nullptr) return;
  std::fill_n(m_pixels, static_cast<size_t>(m_width) * m_height, colour);
  AddDirty({0, 0, m_width, m_height});
}

bool CDevice2D::Resize(int width, int height, uint32_t colour) {
  if (width == m_width && height == m_height && width >= 0 && height >= 0) return true;
  // A size with one side 0 succeeds and leaves 0 x 0; Clear then returns without marking anything
  // dirty.
  if (!Allocate(width, height)) return false;
  Clear(colour);
  return true;
}

bool CDevice2D::LoadFromImage(const ka_base::KaImage& image, const char* name) {
  const uint8_t* rgba = image.GetPixels();
  const int64_t width = image.GetWidth();
  // The height may carry a sign; only its magnitude counts here, and rows are copied in the order
  // they are stored.
  const int64_t height = std::llabs(image.GetHeight());
  const bool usable = rgba != nullptr && !image.IsCompressed() && width > 0 && height > 0 &&
                      static_cast<uint64_t>(width * height * 4) <= image.GetDataSize() &&
                      height <= std::numeric_limits<int>::max();
  if (!usable || !Allocate(static_cast<int>(width), static_cast<int>(height))) {
    Release();
    return false;
  }
  // LoadFromFile passes the whole path, so "tga" in a folder name also keeps the alpha.
  const bool keepAlpha = name != nullptr && std::strstr(name, "tga") != nullptr;
  const size_t count = static_cast<size_t>(m_width) * m_height;
  for (size_t i = 0; i < count; ++i, rgba += 4) {
    const uint32_t alpha = keepAlpha ? rgba[3] : 0xFFu;
    // Bytes 10, 20, 30 with alpha 255 become 0xFF0A141E.
    m_pixels[i] = alpha << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
  }
  AddDirty({0, 0, m_width, m_height});
  return true;
}

bool CDevice2D::LoadFromFile(const char* name) {
  if (!UcFileIsFile(name)) return false;
  const std::string path = UcFilePath(name);
  ka_base::KaImage image;
  if (!image.LoadFile(path.c_str()) || !LoadFromImage(image, path.c_str())) {
    ka_base::KaLog::Info(ka_base::kaGetBase()->GetLog().Get(), "文件 %s 打开失败\n", path.c_str());
    return false;
  }
  return true;
}

void CDevice2D::Blit(int x, int y, int width, int height, const uint32_t* source, int sourceWidth,
                     int sourceHeight, int sourceX, int sourceY, int mode, float alpha) {
  const CRect requested = RectFromSize(x, y, width, height);
  // Marked before the source is checked, so a blit without usable pixels still makes the rectangle
  // dirty.
  AddDirty(requested);
  if (source == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || m_pixels == nullptr) return;
  // Only the part on this surface is tiled, starting where it lies in the tiling of the whole
  // request, so the work is bounded by the surface whatever the request's size.
  const CRect area = Intersect(requested, {0, 0, m_width, m_height});
  if (area.IsEmpty()) return;
  // Skips the source rows that fall above the surface. With top -30, sourceY 5 and a source 20
  // high, 5 + 0 + 30 = 35 gives row 15: the first band is 5 rows high and the next starts at row
  // 0. The sum is 64-bit so that extreme offsets cannot overflow.
  int row = PositiveModulo(int64_t{sourceY} + area.top - requested.top, sourceHeight);
  for (int top = area.top; top < area.bottom; row = 0) {
    const int bandHeight = std::min(area.bottom - top, sourceHeight - row);
    int column = PositiveModulo(int64_t{sourceX} + area.left - requested.left, sourceWidth);
    for (int left = area.left; left < area.right; column = 0) {
      const int bandWidth = std::min(area.right - left, sourceWidth - column);
      BlendPixels(source, sourceWidth, sourceHeight, m_pixels, m_width, m_height, column, row, left, top,
                  bandWidth, bandHeight, mode, alpha);
      left += bandWidth;
    }
    top += bandHeight;
  }
}

void CDevice2D::BlitSurface(int x, int y, int width, int height, const CDevice2D& source, int sourceX,
                            int sourceY, int mode, float alpha) {
  Blit(x, y, width, height, source.m_pixels, source.m_width, source.m_height, sourceX, sourceY, mode, alpha);
}
