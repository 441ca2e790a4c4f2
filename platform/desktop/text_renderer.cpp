/*
 * Lays out a line of text with Pango and rasterises it with cairo into the caller's pixels.
 * SetFont builds a Font with its own font map, context and layout; Measure and Draw load their
 * text into that one layout, then read its extents or paint it. Although both are const, they
 * change the shared layout, so calls on one renderer must not overlap. Until a font is set, they
 * return without touching Pango.
 */
#include "platform/desktop/text_renderer.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

namespace platform {

// The font map, context and layout of one renderer.
struct TextRenderer::Font {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;

  // SetFont can give up halfway, so a member may still be null here.
  ~Font() {
    if (layout != nullptr) g_object_unref(layout);
    if (context != nullptr) g_object_unref(context);
    if (map != nullptr) g_object_unref(map);
  }

  // Lays text out (made valid UTF-8 first).
  void SetText(std::string_view text) const {
    // A view need not end in a zero byte, so its size is passed along. Validation also fails on a
    // zero byte inside the text, which then takes the replacing path below.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
      return;
    }
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
  }
};

namespace {

// The rendering settings every machine shares, so that no desktop setting changes the pixels.
void FixFontOptions(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  // The context keeps its own copy, and these options override those Pango derives from a target
  // surface.
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

}  // namespace

// Defined here because destroying m_font needs the complete Font, which the header only declares.
TextRenderer::TextRenderer() = default;
TextRenderer::~TextRenderer() = default;

bool TextRenderer::SetFont(const char* face, int pixelHeight, bool bold) {
  auto font = std::make_unique<Font>();
  font->map = pango_cairo_font_map_new();
  if (font->map == nullptr) return false;
  font->context = pango_font_map_create_context(font->map);
  if (font->context == nullptr) return false;
  FixFontOptions(font->context);
  font->layout = pango_layout_new(font->context);
  if (font->layout == nullptr) return false;
  pango_layout_set_single_paragraph_mode(font->layout, TRUE);

  const std::string family = face != nullptr ? face : "";
  gchar* validFamily = g_utf8_make_valid(family.c_str(), -1);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, validFamily);
  // Pango counts in 1/1024 of a pixel, so 20 becomes 20480. An absolute size is not scaled by the
  // screen resolution as a size in points would be. Zero or less counts as 1.
  pango_font_description_set_absolute_size(description, std::max(pixelHeight, 1) * static_cast<double>(PANGO_SCALE));
  pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(font->layout, description);
  pango_font_description_free(description);
  g_free(validFamily);
  // Handed over last, so a non-null m_font has a layout ready for Measure and Draw.
  m_font = std::move(font);
  return true;
}

TextExtent TextRenderer::Measure(std::string_view text) const {
  if (m_font == nullptr) return {};
  m_font->SetText(text);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(m_font->layout, nullptr, &logical);
  return {logical.width, logical.height};
}

void TextRenderer::Draw(std::string_view text, uint32_t* pixels, int width, int height, int stride) const {
  if (m_font == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
  // At four bytes a pixel, a width of 10 needs a stride of at least 40.
  if (stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) return;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                 CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cr = cairo_create(surface);
  // cairo_create reports failure through the status, not with null; a surface that could not be
  // made shows up here too.
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
    m_font->SetText(text);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(m_font->layout, nullptr, &logical);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    // The logical box may start off the origin: a logical.x of 2 is cancelled by starting at -2.
    cairo_move_to(cr, -logical.x, -logical.y);
    pango_cairo_show_layout(cr, m_font->layout);
    // The surface draws straight into the caller's memory; the flush completes any pending drawing
    // before the pixels are read.
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace platform
