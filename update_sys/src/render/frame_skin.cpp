/*
 * Draws a resizable frame by tiling nine images over the edges, corners and middle of an area.
 * Both public frame functions only choose the four edge suffixes and pass on to DrawPieces, which
 * fetches the images from the cache and works out nine rectangles from their sizes. Each rectangle
 * then goes through TileSkinPiece, which clips it and picks the source pixel to start at.
 */
#include "render/frame_skin.h"

#include <cstdint>
#include <string>

#include "render/device_2d.h"
#include "render/image_cache.h"

namespace {

// The image suffixes of one form's edges.
struct EdgeNames {
  const char* top;
  const char* bottom;
  const char* left;
  const char* right;
};

void DrawPieces(CImageCache& images, CDevice2D& target, const char* base, const CRect& area, const CRect& clip,
                int mode, float alpha, const EdgeNames& edges) {
  const std::string prefix = base != nullptr ? base : "";
  // The dereference relies on GetImageSurface answering the default image, not null, for a name
  // that cannot be loaded.
  const auto piece = [&](const char* suffix) -> const CDevice2D& {
    return *images.GetImageSurface((prefix + suffix).c_str());
  };
  const CDevice2D& top = piece(edges.top);
  const CDevice2D& bottom = piece(edges.bottom);
  const CDevice2D& left = piece(edges.left);
  const CDevice2D& right = piece(edges.right);
  const CDevice2D& lt = piece("_lt.tga");
  const CDevice2D& lb = piece("_lb.tga");
  const CDevice2D& rt = piece("_rt.tga");
  const CDevice2D& rb = piece("_rb.tga");
  const CDevice2D& centre = piece("_c.tga");
  // Widened before any arithmetic, so adding an image size to an edge near the int limits cannot
  // overflow.
  const int64_t l = area.left, t = area.top, r = area.right, b = area.bottom;
  const auto tile = [&](const CDevice2D& image, int64_t pl, int64_t pt, int64_t pr, int64_t pb) {
    TileSkinPiece(target, RectFromWide(pl, pt, pr, pb), image, clip, mode, alpha);
  };
  // With an area 0 to 100 wide, an 8 wide left corner and a 10 wide right corner, the top strip
  // runs from 8 to 90. If the area is narrower than 18, the strip is empty and draws nothing.
  tile(top, l + lt.GetWidth(), t, r - rt.GetWidth(), t + top.GetHeight());
  tile(bottom, l + lb.GetWidth(), b - bottom.GetHeight(), r - rb.GetWidth(), b);
  tile(left, l, t + lt.GetHeight(), l + left.GetWidth(), b - lb.GetHeight());
  tile(right, r - right.GetWidth(), t + rt.GetHeight(), r, b - rb.GetHeight());
  tile(lt, l, t, l + lt.GetWidth(), t + lt.GetHeight());
  tile(lb, l, b - lb.GetHeight(), l + lb.GetWidth(), b);
  tile(rt, r - rt.GetWidth(), t, r, t + rt.GetHeight());
  tile(rb, r - rb.GetWidth(), b - rb.GetHeight(), r, b);
  // The centre is bounded by the edge images, not the corners, so it covers the inner part of
  // corners larger than the edges.
  tile(centre, l + left.GetWidth(), t + top.GetHeight(), r - right.GetWidth(), b - bottom.GetHeight());
}

}  // namespace

void TileSkinPiece(CDevice2D& target, const CRect& piece, const CDevice2D& image, const CRect& clip, int mode,
                   float alpha, int sourceX, int sourceY) {
  const CRect drawn = Intersect(piece, clip);
  // The size test also keeps a zero divisor away from PositiveModulo below.
  if (drawn.IsEmpty() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return;
  // For a piece starting at 10, a clip starting at 25 and an image 8 wide, the first column drawn
  // is 15 modulo 8, or 7, just as if nothing had been cut.
  const int startX = PositiveModulo(int64_t{sourceX} + drawn.left - piece.left, image.GetWidth());
  const int startY = PositiveModulo(int64_t{sourceY} + drawn.top - piece.top, image.GetHeight());
  target.BlitSurface(drawn.left, drawn.top, SaturateToInt(drawn.Width()), SaturateToInt(drawn.Height()), image,
                     startX, startY, mode, alpha);
}

void DrawFrameSkin(CImageCache& images, CDevice2D& target, const char* base, const CRect& area, const CRect& clip,
                   int mode, float alpha) {
  DrawPieces(images, target, base, area, clip, mode, alpha, {"_h.tga", "_h.tga", "_v.tga", "_v.tga"});
}

void DrawFrameSkin2(CImageCache& images, CDevice2D& target, const char* base, const CRect& area, const CRect& clip,
                    int mode, float alpha) {
  DrawPieces(images, target, base, area, clip, mode, alpha, {"_t.tga", "_b.tga", "_l.tga", "_r.tga"});
}
