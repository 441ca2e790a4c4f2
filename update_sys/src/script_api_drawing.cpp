// The skin's functions for images, the draw list's frames, the key state and the version overlay.

#include <algorithm>
#include <cstdint>

#include "main_window.h"
#include "render/device_2d.h"
#include "render/draw_list.h"
#include "render/image_cache.h"
#include "render/rect.h"
#include "render/version_overlay.h"
#include "script_api.h"

namespace script_api {

namespace {

// The highest blend mode BlendPixels knows.
constexpr int kMaxBlendMode = 8;

// The host's draw list, or null without a host.
CDrawList* DrawList() {
  CScriptApiHost* host = Host();
  return host != nullptr ? &host->DrawList() : nullptr;
}

// The clip rectangle as edges, its right and bottom summed in 64 bits and saturated.
CRect ClipRect(const CDrawState& state) {
  return RectFromSize(state.clipLeft, state.clipTop, state.clipWidth, state.clipHeight);
}

}  // namespace

void RenderLoadImg(const char* name) {
  if (CScriptApiHost* host = Host()) host->Images().LoadImageSurface(name);
}

void RenderUnloadImg(const char* name) {
  if (CScriptApiHost* host = Host()) host->Images().UnloadImageSurface(name);
}

bool FileExist(const char* name) {
  CScriptApiHost* host = Host();
  return host != nullptr && host->Images().UcFileExists(name);
}

void SetAlphaType(int mode) {
  if (CDrawList* list = DrawList()) list->State().blendMode = std::clamp(mode, 0, kMaxBlendMode);
}

void SetClip(int left, int top, int width, int height) {
  CDrawList* list = DrawList();
  if (list == nullptr) return;
  CDrawState& state = list->State();
  state.clipLeft = left;
  state.clipTop = top;
  state.clipWidth = width;
  state.clipHeight = height;
}

void OnBeginRender() {
  if (CDrawList* list = DrawList()) list->BeginRenderFrame();
}

void OnEndRender() {
  CScriptApiHost* host = Host();
  static_assert(CScriptApiHost::kFontSlots == CDrawList::kFontSlots);
  if (host != nullptr) host->DrawList().EndRenderFrame(host->BackBuffer(), host->Images(), host->Fonts());
}

void DrawImg(const char* image, int left, int top, int right, int bottom, float alpha) {
  CDrawList* list = DrawList();
  if (list == nullptr) return;
  const CRect clip = ClipRect(list->State());
  int sourceX = 0, sourceY = 0;
  if (left < clip.left) {
    sourceX = SaturateToInt(int64_t{clip.left} - left);
    left = clip.left;
  }
  if (top < clip.top) {
    sourceY = SaturateToInt(int64_t{clip.top} - top);
    top = clip.top;
  }
  right = std::min(right, clip.right);
  bottom = std::min(bottom, clip.bottom);
  // A width or height that is not positive goes on as it is: the draw list draws nothing then.
  list->AddDrawImg(left, top, SaturateToInt(int64_t{right} - left), SaturateToInt(int64_t{bottom} - top), image,
                   sourceX, sourceY, alpha);
}

void DrawFrame(const char* skin, int left, int top, int right, int bottom, float alpha) {
  if (CDrawList* list = DrawList()) list->AddDrawFrame(skin, left, top, right, bottom, alpha);
}

void DrawFrame2(const char* skin, int left, int top, int right, int bottom, float alpha) {
  if (CDrawList* list = DrawList()) list->AddDrawFrame2(skin, left, top, right, bottom, alpha);
}

bool GetKeyState(int virtualKey) {
  platform::WindowSystem* system = TheMainWindow().GetSystem();
  return system != nullptr && system->IsKeyDown(virtualKey);
}

void SetVersionPos(int x, int y) {
  if (CScriptApiHost* host = Host()) host->Version().SetPos(x, y);
}

void SetVersionStr(const char* text) {
  if (CScriptApiHost* host = Host()) host->Version().SetText(text != nullptr ? text : "");
}

}  // namespace script_api
