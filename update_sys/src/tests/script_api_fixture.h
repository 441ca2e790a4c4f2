// The script API in a fresh Lua state over a renderer made of its real pieces (draw list, image
// cache, back buffer, fonts, version overlay) and the headless desktop as the main window's
// system, with helpers to run skin code and read what it answered.
#pragma once
#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "device_2d_fixture.h"
#include "main_window.h"
#include "platform/desktop/headless_window.h"
#include "render/device_2d.h"
#include "render/draw_list.h"
#include "render/image_cache.h"
#include "render/render_font.h"
#include "render/version_overlay.h"
#include "script_api.h"

// The renderer's side: its pieces, and the web-page calls as lines.
class TestScriptHost : public CScriptApiHost {
 public:
  CDrawList& DrawList() override { return list; }
  CImageCache& Images() override { return images; }
  CDevice2D& BackBuffer() override { return backBuffer; }
  FontSlots& Fonts() override { return fonts; }
  bool HasCodePage() override { return codePage; }
  CVersionOverlay& Version() override { return version; }
  void ShowWebWindow(const char* name, int x, int y, int width, int height, const char* url, int style) override {
    web.push_back("show '" + std::string(name) + "' " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(width) + " " + std::to_string(height) + " '" + url + "' " + std::to_string(style));
  }
  void ChangeWebUrl(const char* name, const char* url) override {
    web.push_back("change '" + std::string(name) + "' '" + url + "'");
  }
  void HideWebWindow(const char* name) override { web.push_back("hide '" + std::string(name) + "'"); }

  CDrawList list;
  CImageCache images;
  CDevice2D backBuffer;
  CRenderFont fonts[kFontSlots];
  CVersionOverlay version;
  bool codePage = false;
  std::vector<std::string> web;
};

class ScriptApiTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    TheMainWindow().Attach(&desktop, nullptr);
    hostObject = std::make_unique<TestScriptHost>();
    RegisterScriptApi(L, hostObject.get());
  }
  void TearDown() override {
    TheMainWindow().Destroy();
    TheMainWindow().Attach(nullptr, nullptr);
    script_api::SetHost(nullptr);
    lua_close(L);
    // The surfaces and fonts hold the engine's memory: they go before the base does.
    hostObject.reset();
    RenderTest::TearDown();
  }

  // Runs skin code: "" when it ran, else the script error.
  std::string Run(const std::string& code) {
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=skin") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      const char* message = lua_tostring(L, -1);
      error = message != nullptr ? message : "(no text)";
    }
    lua_settop(L, 0);
    return error;
  }

  // The type and value of what the call answers, as "number 0", "boolean false", "nil nil" or
  // "error <message>".
  std::string Answer(const std::string& call) {
    const std::string code = "local a = " + call + "\nreturn type(a) .. ' ' .. tostring(a)";
    std::string answer;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=skin") == 0 && lua_pcall(L, 0, 1, 0) == 0) {
      answer = lua_tostring(L, -1);
    } else {
      const char* message = lua_tostring(L, -1);
      answer = std::string("error ") + (message != nullptr ? message : "?");
    }
    lua_settop(L, 0);
    return answer;
  }

  platform::HeadlessWindowSystem desktop;
  std::unique_ptr<TestScriptHost> hostObject;
  TestScriptHost& host() { return *hostObject; }
  lua_State* L = nullptr;
};
