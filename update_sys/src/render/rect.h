// CRect: an area of a surface in pixels, right and bottom exclusive, as the renderer's surfaces,
// draw items and text boxes use it.
//
// Contract:
//  - A rectangle whose right is not past its left, or whose bottom is not past its top, is
//    empty: it covers no pixel.
//  - Coordinates come from the skin script. Arithmetic that could leave the int range (an edge
//    plus a size) is done in 64 bits and saturated back (RectFromWide), never wrapped.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool IsEmpty() const { return right <= left || bottom <= top; }
  // Width and height, 64 bits wide so that no difference of two ints overflows.
  int64_t Width() const { return int64_t{right} - left; }
  int64_t Height() const { return int64_t{bottom} - top; }
  bool operator==(const CRect&) const = default;
};

// An int edge from a 64-bit one, saturated at the ends of the int range.
inline int SaturateToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

// The rectangle of four 64-bit edges, each saturated to the int range.
inline CRect RectFromWide(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return {SaturateToInt(left), SaturateToInt(top), SaturateToInt(right), SaturateToInt(bottom)};
}

// The rectangle at x, y of that width and height.
inline CRect RectFromSize(int x, int y, int64_t width, int64_t height) {
  return RectFromWide(x, y, x + width, y + height);
}

// The common part of a and b (empty when they do not meet).
inline CRect Intersect(const CRect& a, const CRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// The smallest rectangle holding both a and b, whatever either holds.
inline CRect Union(const CRect& a, const CRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// value modulo divisor in 0 .. divisor - 1, for a positive divisor and any value.
inline int PositiveModulo(int64_t value, int divisor) {
  const int64_t rest = value % divisor;
  return static_cast<int>(rest < 0 ? rest + divisor : rest);
}
