// CDrawList: the skin's frame as a list of drawing requests, and the frame diff that redraws only
// what changed. The skin script describes every frame in full, between "OnBeginRender" and
// "OnEndRender"; each request is compared with the request at the same position of the previous
// frame, and only the area of the changed ones (old and new) is repainted, in list order, so
// that an unchanged skin costs a comparison per item and no pixel work.
//
// Nothing clears the back buffer between frames: a skin draws its background as its first item,
// and the pixels of an item no longer requested stay until a changed item's area covers them.
//
// Contract:
//  - A frame holds at most kMaxItems requests; further requests of that frame are dropped.
//  - A name or text keeps at most kMaxNameBytes bytes, cut at a character boundary.
//  - An item is compared only with the item of the previous frame at its position. When its
//    kind, name or a compared field differs, both the old item's area and the new one's are
//    repainted. Text colour and font slot are stored but not compared.
//  - The drawing state (blend mode, text colour, alignment, font slot, clip) is the renderer's
//    current state that the script API sets; requests take what it holds when they are made.
//  - Used on the UI thread only.
#pragma once
#include <array>
#include <cstdint>

#include "render/rect.h"

class CDevice2D;
class CImageCache;
class CRenderFont;

// The renderer's current drawing settings, as the script API sets them.
struct CDrawState {
  int blendMode = 0;                // 0..8
  uint32_t textColour = 0xFFFFFFFF;  // opaque white
  int alignHorizontal = 0;
  int alignVertical = 0;
  int fontSlot = 0;  // stored as given; a slot outside the fonts draws with slot 0
  // The clip rectangle as left, top, width, height; empty until the script sets one.
  int clipLeft = 0;
  int clipTop = 0;
  int clipWidth = 0;
  int clipHeight = 0;
};

// One drawing request.
struct DrawItem {
  enum Kind : int { kImage = 0, kFrameSkin = 1, kText = 2, kFrameSkin2 = 3 };
  static constexpr int kNameRoom = 64;

  int kind = kImage;
  CRect area;  // on the back buffer
  // Image: where the tiling starts inside the image. Text: left and top of the layout rectangle.
  int sourceX = 0;
  int sourceY = 0;
  // Text: right and bottom of the layout rectangle.
  int layoutRight = 0;
  int layoutBottom = 0;
  char name[kNameRoom] = {};  // image name, frame skin base name or the text
  int mode = 0;               // image: blend mode; text: text colour
  int alignHorizontal = 0;
  int alignVertical = 0;
  float alpha = 0.0f;
  int fontSlot = 0;
};

class CDrawList {
 public:
  static constexpr int kMaxItems = 200;
  static constexpr size_t kMaxNameBytes = DrawItem::kNameRoom - 1;
  // The font slots a text item may name.
  static constexpr int kFontSlots = 4;

  // No items, no previous frame, the initial drawing state.
  CDrawList() = default;
  CDrawList(const CDrawList&) = delete;
  CDrawList& operator=(const CDrawList&) = delete;

  // The current drawing state, for the script API to set and the requests to take.
  CDrawState& State() { return m_state; }
  const CDrawState& State() const { return m_state; }

  // Starts a frame: position and changed count 0, the changed area reset.
  void BeginRenderFrame();
  // An image tiled over x, y, width, height from source offset sourceX, sourceY, in the current
  // blend mode.
  void AddDrawImg(int x, int y, int width, int height, const char* name, int sourceX, int sourceY, float alpha);
  // A frame skin of the first form over left..right, top..bottom.
  void AddDrawFrame(const char* name, int left, int top, int right, int bottom, float alpha);
  // A frame skin of the second form.
  void AddDrawFrame2(const char* name, int left, int top, int right, int bottom, float alpha);
  // A text laid out in layout and drawn within item (the layout clipped by the script), in the
  // current colour, alignment and font slot.
  void AddDrawStr(const char* text, const CRect& item, const CRect& layout, float alpha);
  // Ends the frame: when anything changed, repaints every item of the frame within the changed
  // area onto backBuffer. Frame skins use the blend mode current now.
  void EndRenderFrame(CDevice2D& backBuffer, CImageCache& images, CRenderFont (&fonts)[kFontSlots]);

  // For the renderer and tests: the items of this frame so far, the changed ones and the area.
  int GetPos() const { return m_pos; }
  int GetChangedCount() const { return m_changedCount; }
  int GetPreviousCount() const { return m_previousCount; }
  const DrawItem& GetItem(int position) const { return m_items[position]; }
  const DrawItem& GetChangedItem(int index) const { return m_changes[index]; }
  const CRect& GetDirtyRect() const { return m_dirty; }

 private:
  // Compares item with the previous frame's item at the position and takes it when it changed.
  void Append(const DrawItem& item);
  // The name field of an item from a native text.
  static void SetName(DrawItem& item, const char* name);

  CDrawState m_state;
  std::array<DrawItem, kMaxItems> m_items;
  std::array<DrawItem, kMaxItems> m_changes;
  int m_pos = 0;
  int m_changedCount = 0;
  int m_previousCount = 0;
  CRect m_dirty{999, 999, 0, 0};
};
