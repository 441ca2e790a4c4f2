#include "render/blend_pixels.h"

#include <algorithm>
#include <cstddef>

namespace {

// One channel (shift 0 blue, 8 green, 16 red) of a pixel.
inline uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

inline uint32_t ClampChannel(int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

// Blue, green and red of the result, each from its function of the source and destination
// channel; the alpha byte 0.
template <typename PerChannel>
inline uint32_t Combine(uint32_t s, uint32_t d, PerChannel perChannel) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    out |= ClampChannel(perChannel(static_cast<int>(Channel(s, shift)), static_cast<int>(Channel(d, shift))))
           << shift;
  }
  return out;
}

// (s.c * a + d.c * (255 - a)) >> 8 for each colour channel; with a in 0..255 the result never
// leaves 0..254, so it needs no clamp.
inline uint32_t Mix(uint32_t s, uint32_t d, int a) {
  const uint32_t as = static_cast<uint32_t>(a);
  const uint32_t ad = 255 - as;
  const uint32_t blue = ((s & 0xFF) * as + (d & 0xFF) * ad) >> 8;
  const uint32_t green = ((s >> 8 & 0xFF) * as + (d >> 8 & 0xFF) * ad) >> 8;
  const uint32_t red = ((s >> 16 & 0xFF) * as + (d >> 16 & 0xFF) * ad) >> 8;
  return red << 16 | green << 8 | blue;
}

// Runs pixel(s, d) -> result over every pixel pair of the clipped span.
template <typename Pixel>
void ForEachPixel(const uint32_t* source, int sourceWidth, uint32_t* destination, int destinationWidth,
                  int sx, int sy, int dx, int dy, int width, int height, Pixel pixel) {
  for (int row = 0; row < height; ++row) {
    const uint32_t* s = source + (static_cast<size_t>(sy) + row) * sourceWidth + sx;
    uint32_t* d = destination + (static_cast<size_t>(dy) + row) * destinationWidth + dx;
    for (int column = 0; column < width; ++column) d[column] = pixel(s[column], d[column]);
  }
}

// Moves both starts right (or down) past a negative one and shortens the length by as much.
void ClipStart(int64_t& sourceStart, int64_t& destinationStart, int64_t& length) {
  const int64_t shift = std::max({int64_t{0}, -sourceStart, -destinationStart});
  sourceStart += shift;
  destinationStart += shift;
  length -= shift;
}

}  // namespace

void BlendPixels(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* destination,
                 int destinationWidth, int destinationHeight, int sx, int sy, int dx, int dy,
                 int width, int height, int mode, float alpha) {
  if (source == nullptr || destination == nullptr) return;
  // Wide, so that no start or length taken from a script can overflow while it is clipped.
  int64_t sourceX = sx, sourceY = sy, destinationX = dx, destinationY = dy;
  int64_t w = width;
  int64_t h = height;
  ClipStart(sourceX, destinationX, w);
  ClipStart(sourceY, destinationY, h);
  w = std::min({w, sourceWidth - sourceX, destinationWidth - destinationX});
  h = std::min({h, sourceHeight - sourceY, destinationHeight - destinationY});
  if (w <= 0 || h <= 0) return;
  alpha = alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;

  const auto run = [&](auto pixel) {
    ForEachPixel(source, sourceWidth, destination, destinationWidth, static_cast<int>(sourceX),
                 static_cast<int>(sourceY), static_cast<int>(destinationX), static_cast<int>(destinationY),
                 static_cast<int>(w), static_cast<int>(h), pixel);
  };
  switch (mode) {
    case kBlendCopy:
      run([](uint32_t s, uint32_t) { return s; });
      break;
    case kBlendInvertCopy:
      run([](uint32_t s, uint32_t) { return ~s; });
      break;
    case kBlendInvertDestination:
      run([](uint32_t, uint32_t d) { return ~d; });
      break;
    case kBlendSourceAlpha:
      run([](uint32_t s, uint32_t d) { return Mix(s, d, static_cast<int>(s >> 24)); });
      break;
    case kBlendDestinationAlpha:
      run([](uint32_t s, uint32_t d) { return Mix(s, d, static_cast<int>(d >> 24)); });
      break;
    case kBlendAdd:
      run([](uint32_t s, uint32_t d) { return Combine(s, d, [](int sc, int dc) { return dc + sc; }); });
      break;
    case kBlendSubtract:
      run([](uint32_t s, uint32_t d) { return Combine(s, d, [](int sc, int dc) { return dc - sc; }); });
      break;
    case kBlendConstantAlpha: {
      const int a = static_cast<int>(alpha * 255.0f);
      run([a](uint32_t s, uint32_t d) { return Mix(s, d, a); });
      break;
    }
    case kBlendSourceAlphaTimesConstant:
      run([alpha](uint32_t s, uint32_t d) { return Mix(s, d, static_cast<int>(static_cast<float>(s >> 24) * alpha)); });
      break;
    case kBlendGlyphs:
      run([](uint32_t s, uint32_t d) { return s == 0 ? d : Mix(s, d, static_cast<int>(s >> 24)); });
      break;
    default:
      break;
  }
}
