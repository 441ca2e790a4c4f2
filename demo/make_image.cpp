// Writes one picture of the demo skin as an uncompressed 32-bit TGA file:
//   demo_make_image <out.tga> <width> <height> <top 0xRRGGBB> <bottom 0xRRGGBB> [border 0xRRGGBB]
// The picture is a vertical gradient from the top colour to the bottom colour, opaque, with a
// one-pixel frame in the border colour when one is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

uint32_t Colour(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 16)); }

// The channel at shift of a blended a * (1 - t) + b * t, t = step / steps.
uint8_t Mix(uint32_t a, uint32_t b, int shift, int step, int steps) {
  const int from = static_cast<int>((a >> shift) & 0xFF), to = static_cast<int>((b >> shift) & 0xFF);
  return static_cast<uint8_t>(from + (to - from) * step / (steps > 0 ? steps : 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s <out.tga> <width> <height> <top RRGGBB> <bottom RRGGBB> [border RRGGBB]\n",
                 argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    std::fprintf(stderr, "width and height must be 1..4096\n");
    return 2;
  }
  const uint32_t top = Colour(argv[4]), bottom = Colour(argv[5]);
  const bool framed = argc > 6;
  const uint32_t border = framed ? Colour(argv[6]) : 0;

  std::string bytes(18, '\0');
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = static_cast<char>(width & 0xFF), bytes[13] = static_cast<char>(width >> 8);
  bytes[14] = static_cast<char>(height & 0xFF), bytes[15] = static_cast<char>(height >> 8);
  bytes[16] = 32;
  bytes[17] = 0x28;  // rows from the top, 8 alpha bits
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool edge = framed && (x == 0 || y == 0 || x == width - 1 || y == height - 1);
      const uint8_t r = edge ? (border >> 16) & 0xFF : Mix(top, bottom, 16, y, height - 1);
      const uint8_t g = edge ? (border >> 8) & 0xFF : Mix(top, bottom, 8, y, height - 1);
      const uint8_t b = edge ? border & 0xFF : Mix(top, bottom, 0, y, height - 1);
      const char pixel[4] = {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), static_cast<char>(0xFF)};
      bytes.append(pixel, 4);
    }
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << bytes;
  return out ? 0 : 1;
}
