// BlendPixels: the one pixel loop of the software renderer. Every image, frame piece, text and
// the version overlay reaches the back buffer through it, one rectangle at a time.
//
// Pixels are 32-bit values 0xAARRGGBB (blue, green, red, alpha in memory order), rows top first,
// the pixel at (x, y) of a surface w wide at index y * w + x.
//
// Contract:
//  - The span is clipped to both surfaces first; what lies outside either is not touched, and a
//    span left without width or height draws nothing. Nothing is ever read or written outside
//    the two buffers.
//  - Blending is integer arithmetic: the division by 256 of the alpha modes is a shift by 8, so
//    an opaque source channel of 255 over 0 gives 254, exactly as the skins were made to look.
//  - Modes 3 to 9 leave the destination's alpha byte 0 (the back buffer is shown without alpha).
//  - A mode outside 0..9 draws nothing. Scripts reach 0..8 only; kBlendGlyphs is the text's own.
#pragma once
#include <cstdint>

enum BlendMode : int {
  kBlendCopy = 0,                  // s
  kBlendInvertCopy = 1,            // ~s
  kBlendInvertDestination = 2,     // ~d (the source is not read)
  kBlendSourceAlpha = 3,           // (s * a + d * (255 - a)) >> 8, a the source's alpha byte
  kBlendDestinationAlpha = 4,      // the same, a the destination's alpha byte
  kBlendAdd = 5,                   // d + s, at most 255
  kBlendSubtract = 6,              // d - s, at least 0
  kBlendConstantAlpha = 7,         // as 3, a = alpha * 255 for every pixel
  kBlendSourceAlphaTimesConstant = 8,  // as 3, a = source alpha byte * alpha
  // As 3 where the source pixel is not 0; a source pixel of 0 leaves the destination as it is,
  // so that the background around rendered text stays untouched.
  kBlendGlyphs = 9,
};

// The highest mode a script may select ("SetAlphaType" clamps to 0..kBlendMaxScriptMode).
inline constexpr int kBlendMaxScriptMode = kBlendSourceAlphaTimesConstant;

// Blends the span of width x height pixels starting at (sx, sy) of the source onto the span at
// (dx, dy) of the destination with mode; alpha is clamped to 0..1 (NaN counts as 0).
void BlendPixels(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* destination,
                 int destinationWidth, int destinationHeight, int sx, int sy, int dx, int dy,
                 int width, int height, int mode, float alpha);
