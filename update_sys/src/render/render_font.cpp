/*
 * Gives each slot one reusable scratch bitmap and a platform font, and turns text into
 * solid-coloured pixels on a surface. Measuring and drawing convert the text through the same
 * ToUtf8 and ask the same renderer, so a measured size matches the box DrawText lays out. Create
 * has to succeed first; until then the other calls do nothing or answer 0. Each draw overwrites
 * the top-left part of the scratch bitmap, so its pixels are only meaningful until the next draw.
 */
#include "render/render_font.h"

#include <algorithm>
#include <cstring>

#include "ka_base.h"
#include "ka_encoding.h"
#include "ka_log.h"
#include "ka_memory.h"
#include "platform/desktop/text_renderer.h"
#include "platform/native_text.h"
#include "render/blend_pixels.h"
#include "render/device_2d.h"
#include "render/native_cut.h"

namespace {

constexpr int kSide = CRenderFont::kGlyphSide;
// In bytes, 600 * 4 = 2400, as the platform renderer wants it; pointer steps over m_glyphs count
// pixels and use kSide instead.
constexpr int kStride = kSide * static_cast<int>(sizeof(uint32_t));

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 little-endian units as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char* bytes, int units) {
  std::string out;
  const auto unit = [bytes](int i) {
    // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended into the
    // upper bits where char is signed.
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8;
  };
  for (int i = 0; i < units; ++i) {
    uint32_t c = unit(i);
    // The bounds test comes before the look at the next unit, so a high surrogate at the end is
    // not read past. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and ++i consumes the low
    // half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// A colour channel (shift 24 alpha, 16 red, 8 green, 0 blue) as a 0..1 share, times factor,
// back as a byte value, in single precision as the skins' colours were tuned.
int ScaleChannel(uint32_t colour, int shift, float factor) {
  const float share = static_cast<float>(colour >> shift & 0xFF) / 255.0f;
  // The fraction is dropped: alpha 255 at factor 0.5 is 127.5 and becomes 127.
  return TruncateToInt(share * factor * 255.0f);
}

}  // namespace

CRenderFont::CRenderFont() = default;

CRenderFont::~CRenderFont() { Release(); }

void CRenderFont::Release() {
  // The encoding is not freed here: the slot only borrows it, so it must outlive the slot's use.
  KA_FREE(m_glyphs);
  m_glyphs = nullptr;
  m_renderer.reset();
}

void CRenderFont::Create(ka_base::KaEncoding* encoding, bool bold, int size, const char* face) {
  Release();
  m_size = size;
  m_encoding = encoding;
  m_glyphs = static_cast<uint32_t*>(KA_MALLOC(static_cast<uint32_t>(kSide) * kStride));
  if (m_glyphs == nullptr) {
    ka_base::KaLog::Error(ka_base::kaGetBase()->GetLog().Get(), "Create font bitmap fail!\n");
    return;
  }
  m_face = platform::NativeToUtf8(CutNativeText(face, kMaxFaceBytes));
  auto renderer = std::make_unique<platform::TextRenderer>();
  // The renderer is kept only once it accepted the font; otherwise m_renderer stays null and the
  // slot acts as empty although its bitmap exists. GetSize still reports the unclamped size.
  if (renderer->SetFont(m_face.c_str(), std::clamp(size, 1, kSide), bold)) m_renderer = std::move(renderer);
}

std::string CRenderFont::ToUtf8(const char* text) const {
  if (text == nullptr || *text == '\0') return {};
  const int32_t length = static_cast<int32_t>(std::min<size_t>(std::strlen(text), INT32_MAX));
  if (m_encoding == nullptr) return platform::NativeToUtf8(std::string_view(text, static_cast<size_t>(length)));
  char units[kMaxTextUnits * 2];
  const int32_t bytes = m_encoding->FromNative(text, length, units, static_cast<int32_t>(sizeof units));
  const int count = bytes / 2;
  // A count of 1024 means the buffer is full and the text may have been cut, so it is refused like
  // a failed conversion.
  if (count <= 0 || count >= kMaxTextUnits) return {};
  return Utf16ToUtf8(units, count);
}

int CRenderFont::GetTextWidth(const char* text) const {
  return m_renderer != nullptr && m_glyphs != nullptr ? m_renderer->Measure(ToUtf8(text)).width : 0;
}

int CRenderFont::GetTextHeight(const char* text) const {
  return m_renderer != nullptr && m_glyphs != nullptr ? m_renderer->Measure(ToUtf8(text)).height : 0;
}

void CRenderFont::DrawText(CDevice2D& destination, CRect& layout, CRect& clip, uint32_t colour, int horizontal,
                           int vertical, float alpha, const char* text) {
  if (m_renderer == nullptr || m_glyphs == nullptr) return;
  const std::string utf8 = ToUtf8(text);
  const platform::TextExtent extent = m_renderer->Measure(utf8);
  // Only the drawn size is held to the bitmap; the alignment below uses the full extent.
  const int drawnWidth = std::clamp(extent.width, 0, kSide);
  const int drawnHeight = std::clamp(extent.height, 0, kSide);

  // Render white into the cleared box, then make every touched pixel solid text colour.
  for (int y = 0; y < drawnHeight; ++y) std::fill_n(m_glyphs + y * kSide, drawnWidth, 0u);
  m_renderer->Draw(utf8, m_glyphs, drawnWidth, drawnHeight, kStride);
  const uint32_t pixel = MakeArgb(ScaleChannel(colour, 24, alpha), ScaleChannel(colour, 16, 1.0f),
                                  ScaleChannel(colour, 8, 1.0f), ScaleChannel(colour, 0, 1.0f));
  for (int y = 0; y < drawnHeight; ++y) {
    uint32_t* row = m_glyphs + y * kSide;
    // The text was rendered white, so the low byte alone tells whether a pixel was touched. Even
    // faint edge pixels become the full colour, which leaves no soft edges.
    for (int x = 0; x < drawnWidth; ++x) row[x] = (row[x] & 0xFF) != 0 ? pixel : 0;
  }

  int64_t left = layout.left;
  int64_t top = layout.top;
  // A 50-pixel text in 100..300 starts at 100 + (200 - 50) / 2 = 175. A text wider than the layout
  // gets a negative offset and sticks out on both sides.
  if (horizontal == 1) left += (int64_t{layout.right} - layout.left - extent.width) / 2;
  if (horizontal == 2) left = int64_t{layout.right} - extent.width;
  if (vertical == 1) top += (int64_t{layout.bottom} - layout.top - extent.height) / 2;
  if (vertical == 2) top = int64_t{layout.bottom} - extent.height;
  layout = RectFromWide(left, top, left + extent.width, top + extent.height);

  clip = Intersect(clip, layout);
  if (clip.IsEmpty()) return;
  // With the text at 175 and the clip starting at 180, copying starts at glyph column 5.
  const int64_t sourceX = int64_t{clip.left} - layout.left;
  const int64_t sourceY = int64_t{clip.top} - layout.top;
  // Pixels beyond the drawn box may be left from an earlier text, so the copy stops at its edge.
  // For a 700-pixel text clipped to start at column 650 this gives 600 - 650 = -50, and nothing is
  // drawn.
  const int64_t width = std::min(clip.Width(), drawnWidth - sourceX);
  const int64_t height = std::min(clip.Height(), drawnHeight - sourceY);
  if (width <= 0 || height <= 0) return;
  destination.Blit(clip.left, clip.top, static_cast<int>(width), static_cast<int>(height), m_glyphs, kSide, kSide,
                   static_cast<int>(sourceX), static_cast<int>(sourceY), kBlendGlyphs, 1.0f);
}
