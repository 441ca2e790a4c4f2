/*
 * Collects a frame's drawing requests and repaints only the area where they differ from the last
 * frame. BeginRenderFrame must come first, then the AddDraw calls, then EndRenderFrame. Each
 * AddDraw call builds an item from its arguments and the current state and hands it to Append,
 * which compares it with the slot at the same position. One array serves both frames: slots before
 * m_pos are already this frame's, those from there up to m_previousCount still the last one's.
 */
#include "render/draw_list.h"

#include <cstring>
#include <string>

#include "render/device_2d.h"
#include "render/frame_skin.h"
#include "render/image_cache.h"
#include "render/native_cut.h"
#include "render/render_font.h"

namespace {

// Whether the fields a kind compares are equal (kind and name are compared by the caller).
bool SameFields(const DrawItem& a, const DrawItem& b) {
  if (a.area != b.area || a.alpha != b.alpha) return false;
  switch (a.kind) {
    case DrawItem::kImage:
      return a.sourceX == b.sourceX && a.sourceY == b.sourceY && a.mode == b.mode;
    case DrawItem::kText:
      // The layout is compared besides the area, because text can shift inside an unchanged clip
      // and must then be redrawn.
      return a.sourceX == b.sourceX && a.sourceY == b.sourceY && a.layoutRight == b.layoutRight &&
             a.layoutBottom == b.layoutBottom && a.alignHorizontal == b.alignHorizontal &&
             a.alignVertical == b.alignVertical;
    // Frame skins have no further fields to compare: area and alpha, with kind and name, decide.
    default:
      return true;
  }
}

bool SameItem(const DrawItem& a, const DrawItem& b) {
  return a.kind == b.kind && std::strcmp(a.name, b.name) == 0 && SameFields(a, b);
}

DrawItem FrameItem(int kind, int left, int top, int right, int bottom, float alpha) {
  DrawItem item;
  item.kind = kind;
  item.area = {left, top, right, bottom};
  item.alpha = alpha;
  return item;
}

}  // namespace

void CDrawList::SetName(DrawItem& item, const char* name) {
  const std::string cut = CutNativeText(name, kMaxNameBytes);
  // The cut text has at most 63 bytes, so with its terminating zero it fits the 64-byte field.
  // Texts that differ only after the cut therefore compare as equal.
  std::memcpy(item.name, cut.c_str(), cut.size() + 1);
}

void CDrawList::BeginRenderFrame() {
  // m_previousCount is left alone, since Append needs it to know how many slots still hold last
  // frame's items.
  m_changedCount = 0;
  m_pos = 0;
  m_dirty = {999, 999, 0, 0};
}

void CDrawList::Append(const DrawItem& item) {
  if (m_pos >= kMaxItems) return;
  DrawItem& slot = m_items[m_pos];
  // Slots from m_previousCount on may hold items of an older, longer frame. They are not compared,
  // so an item landing there always counts as new.
  if (m_pos < m_previousCount) {
    if (SameItem(slot, item)) {
      ++m_pos;
      return;
    }
    // What the old item painted is stale now, whatever took its place.
    if (!slot.area.IsEmpty()) m_dirty = Union(m_dirty, slot.area);
  }
  // Overwriting must wait until the old area has been joined in, as the slot is its only record.
  slot = item;
  if (!item.area.IsEmpty()) m_dirty = Union(m_dirty, item.area);
  // At most one change is stored per position, so m_changedCount never exceeds m_pos and the index
  // stays within the array.
  m_changes[m_changedCount++] = item;
  ++m_pos;
}

void CDrawList::AddDrawImg(int x, int y, int width, int height, const char* name, int sourceX, int sourceY,
                           float alpha) {
  DrawItem item;
  item.kind = DrawItem::kImage;
  item.area = RectFromSize(x, y, width, height);
  item.sourceX = sourceX;
  item.sourceY = sourceY;
  item.mode = m_state.blendMode;
  item.alpha = alpha;
  SetName(item, name);
  Append(item);
}

void CDrawList::AddDrawFrame(const char* name, int left, int top, int right, int bottom, float alpha) {
  DrawItem item = FrameItem(DrawItem::kFrameSkin, left, top, right, bottom, alpha);
  SetName(item, name);
  Append(item);
}

void CDrawList::AddDrawFrame2(const char* name, int left, int top, int right, int bottom, float alpha) {
  DrawItem item = FrameItem(DrawItem::kFrameSkin2, left, top, right, bottom, alpha);
  SetName(item, name);
  Append(item);
}

void CDrawList::AddDrawStr(const char* text, const CRect& itemArea, const CRect& layout, float alpha) {
  DrawItem item;
  item.kind = DrawItem::kText;
  item.area = itemArea;
  item.sourceX = layout.left;
  item.sourceY = layout.top;
  item.layoutRight = layout.right;
  item.layoutBottom = layout.bottom;
  // The colour's bits travel in the int field and are cast back when the text is drawn.
  item.mode = static_cast<int>(m_state.textColour);
  item.alignHorizontal = m_state.alignHorizontal;
  item.alignVertical = m_state.alignVertical;
  item.alpha = alpha;
  item.fontSlot = m_state.fontSlot;
  SetName(item, text);
  Append(item);
}

void CDrawList::EndRenderFrame(CDevice2D& backBuffer, CImageCache& images, CRenderFont (&fonts)[kFontSlots]) {
  // Set before the early return, so an unchanged frame also becomes the basis for the next. If
  // five items shrink to the same first three, nothing is repainted and the count drops to 3.
  m_previousCount = m_pos;
  if (m_changedCount == 0) return;
  for (int i = 0; i < m_pos; ++i) {
    const DrawItem& item = m_items[i];
    // Unchanged items that touch the dirty area are drawn again too, clipped to it. Going through
    // the list in order keeps later items on top of earlier ones.
    const CRect drawn = Intersect(item.area, m_dirty);
    if (drawn.IsEmpty()) continue;
    switch (item.kind) {
      case DrawItem::kImage:
        TileSkinPiece(backBuffer, item.area, *images.GetImageSurface(item.name), drawn, item.mode, item.alpha,
                      item.sourceX, item.sourceY);
        break;
      case DrawItem::kFrameSkin:
        DrawFrameSkin(images, backBuffer, item.name, item.area, drawn, m_state.blendMode, item.alpha);
        break;
      case DrawItem::kFrameSkin2:
        DrawFrameSkin2(images, backBuffer, item.name, item.area, drawn, m_state.blendMode, item.alpha);
        break;
      case DrawItem::kText: {
        CRenderFont& font = fonts[item.fontSlot >= 0 && item.fontSlot < kFontSlots ? item.fontSlot : 0];
        CRect layout{item.sourceX, item.sourceY, item.layoutRight, item.layoutBottom};
        CRect clip = drawn;
        font.DrawText(backBuffer, layout, clip, static_cast<uint32_t>(item.mode), item.alignHorizontal,
                      item.alignVertical, item.alpha, item.name);
        break;
      }
      default:
        break;
    }
  }
}
