// Frame skins: a resizable frame drawn from nine tiled pieces named after one base name. The
// first form uses one edge image for the top and bottom ("<base>_h.tga") and one for the left
// and right ("<base>_v.tga"); the second form has an image for each edge ("_t", "_b", "_l",
// "_r"). Both have four corners ("_lt", "_lb", "_rt", "_rb") and a centre ("_c").
//
// Contract:
//  - Pieces are drawn in the order edges (top, bottom, left, right), corners (lt, lb, rt, rb),
//    centre, each tiled over its rectangle from the image's top-left corner and clipped to clip.
//  - Pieces come from the image cache, so a missing one is drawn as the default image and an
//    empty one draws nothing. Edges are computed in 64 bits and saturated.
#pragma once
#include "render/rect.h"

class CDevice2D;
class CImageCache;

// Tiles image over piece, clipped to clip, with mode and alpha: the image's column sourceX and
// row sourceY (any values, taken modulo its size) lie at the piece's top-left corner, and the
// tiling keeps that phase where the clip cuts the piece. An empty image draws nothing.
void TileSkinPiece(CDevice2D& target, const CRect& piece, const CDevice2D& image, const CRect& clip, int mode,
                   float alpha, int sourceX = 0, int sourceY = 0);
// The first form of frame skin "base" over area.
void DrawFrameSkin(CImageCache& images, CDevice2D& target, const char* base, const CRect& area, const CRect& clip,
                   int mode, float alpha);
// The second form of frame skin "base" over area.
void DrawFrameSkin2(CImageCache& images, CDevice2D& target, const char* base, const CRect& area, const CRect& clip,
                    int mode, float alpha);
