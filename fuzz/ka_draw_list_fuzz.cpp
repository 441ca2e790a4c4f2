// Arbitrary drawing requests, as a skin script could make them, through the draw list and the
// surfaces: rectangles, offsets, blend modes and alphas of any value, images of any small size
// (none at all included), frames ended and repeated. Every request must end without touching
// memory outside a surface, and a frame never holds more than its 200 items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "math/kam_image.h"
#include "render/blend_pixels.h"
#include "render/device_2d.h"
#include "render/draw_list.h"
#include "render/frame_skin.h"
#include "render/image_cache.h"
#include "render/render_font.h"

namespace {

// Reads the input front to back; past its end every value is 0.
class Input {
 public:
  // Keeps only a pointer into the caller's bytes, so the data must outlive this object.
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  // Takes the low byte first: bytes 01 02 00 00 give 0x0201, which is 513. If the input ends
  // midway, the remaining high bytes are 0.
  int32_t Int() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(value);
  }
  // A small coordinate most of the time, any int now and then.
  int Coordinate() {
    // Kinds 0 to 199 give -40 to 159 from a single byte; 200 to 255 discard the kind and read four
    // more bytes.
    const uint8_t kind = Byte();
    return kind < 200 ? static_cast<int>(kind) - 40 : Int();
  }
  // Reuses the bits of an int as a float, so NaN, infinities and negative alphas also reach the
  // drawing code.
  float Alpha() {
    int32_t bits = Int();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// A zero side still returns an image object, never null, but one without pixels.
std::unique_ptr<ka_base::KaImage> Image(int width, int height) {
  auto image = std::make_unique<ka_base::KaImage>();
  if (width > 0 && height > 0 && image->AllocatePixels(width, height, 1)) {
    std::memset(image->GetPixels(), 0x7F, static_cast<size_t>(width) * height * 4);
  }
  return image;
}

// "c.tga" and "missing.tga" are never added to the cache below, so they exercise lookups of
// unknown names; "f" is the stem of the frame pieces.
const char* const kNames[] = {"a.tga", "b.bmp", "c.tga", "f", "missing.tga", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  CImageCache images;
  images.CreateDefaultImage();
  images.AddArchiveImage("a.tga", Image(input.Byte() % 9, input.Byte() % 9));
  images.AddArchiveImage("b.bmp", Image(input.Byte() % 9, input.Byte() % 9));
  for (const char* piece : {"f_h.tga", "f_v.tga", "f_lt.tga", "f_c.tga", "f_t.tga", "f_r.tga"}) {
    images.AddArchiveImage(piece, Image(input.Byte() % 5, input.Byte() % 5));
  }
  CDevice2D back;
  // Sides are 1 to 64 and 1 to 48, so the target is never empty and a failed resize counts as a
  // finding.
  if (!back.Resize(1 + input.Byte() % 64, 1 + input.Byte() % 48, 0xFFFFFFFF)) std::abort();
  CRenderFont fonts[CDrawList::kFontSlots];
  CDrawList list;
  list.BeginRenderFrame();
  int steps = 0;
  // At most 1999 requests run. One that starts on the last bytes still completes, with zeros for
  // what it lacks.
  while (input.More() && ++steps < 2000) {
    const uint8_t op = input.Byte();
    // The high four bits pick the name and the low three the request: op 0x25 gives name 2,
    // "c.tga", and case 5.
    const char* name = kNames[op / 16 % (sizeof kNames / sizeof *kNames)];
    switch (op % 8) {
      case 0:
        list.AddDrawImg(input.Coordinate(), input.Coordinate(), input.Coordinate(), input.Coordinate(), name,
                        input.Int(), input.Int(), input.Alpha());
        break;
      case 1:
        list.AddDrawFrame(name, input.Coordinate(), input.Coordinate(), input.Coordinate(), input.Coordinate(),
                          input.Alpha());
        break;
      case 2:
        list.AddDrawFrame2(name, input.Coordinate(), input.Coordinate(), input.Coordinate(), input.Coordinate(),
                           input.Alpha());
        break;
      case 3: {
        // Braced lists evaluate left to right, so the input bytes fill the fields in a fixed
        // order.
        const CRect item{input.Coordinate(), input.Coordinate(), input.Coordinate(), input.Coordinate()};
        const CRect layout{input.Coordinate(), input.Coordinate(), input.Coordinate(), input.Coordinate()};
        list.AddDrawStr(name, item, layout, input.Alpha());
        break;
      }
      case 4:
        // The remainder keeps its sign, giving modes -11 to 11; the slot ranges from -128 to 127,
        // so negative slots occur too.
        list.State().blendMode = static_cast<int8_t>(input.Byte()) % 12;
        list.State().fontSlot = static_cast<int8_t>(input.Byte());
        break;
      case 5:
        list.EndRenderFrame(back, images, fonts);
        // The counts are checked before the next BeginRenderFrame, while they still describe the
        // frame just ended.
        if (list.GetPos() > CDrawList::kMaxItems || list.GetChangedCount() > list.GetPos()) std::abort();
        list.BeginRenderFrame();
        break;
      case 6:
        // Draws straight to the surface, bypassing the list, with modes -1 to 10. The lookup
        // result is dereferenced unchecked, so it must be non-null for every name.
        back.BlitSurface(input.Coordinate(), input.Coordinate(), input.Coordinate(), input.Coordinate(),
                         *images.GetImageSurface(name), input.Int(), input.Int(), input.Byte() % 12 - 1,
                         input.Alpha());
        break;
      default:
        TileSkinPiece(back, {input.Coordinate(), input.Coordinate(), input.Coordinate(), input.Coordinate()},
                      *images.GetImageSurface(name),
                      {input.Coordinate(), input.Coordinate(), input.Coordinate(), input.Coordinate()},
                      input.Byte() % 10, input.Alpha(), input.Int(), input.Int());
        break;
    }
  }
  // A frame is always open here; without a case 5 in the input, this is the only call that ends
  // one.
  list.EndRenderFrame(back, images, fonts);
  return 0;
}
