// Shared pieces of the renderer's start-up and event tests: a running base with the script host
// over a scratch game folder, a headless desktop for the main window, the root logger's lines and
// the message boxes recorded, the registry in a file of the folder, and a fresh renderer.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_res_table.h"
#include "ka_base.h"
#include "ka_log.h"
#include "ka_lua_script.h"
#include "main_window.h"
#include "platform/desktop/headless_window.h"
#include "platform/desktop/message_box.h"
#include "render/render.h"
#include "tests/ka_log_recording_output.h"
#include "tests/ka_scratch_folder.h"
#include "tests/ka_unzip_writer.h"

extern "C" {
#include <lua.h>
}

// The base of the launcher with only its script host.
inline constexpr const char* kRenderTestConfig =
    "+[base.engine]\n"
    "Script = \"local,KaScriptMgr\"\n"
    "[script]\n"
    "language = \"lua\"\n"
    "log = \"true\"\n";

// An uncompressed 32-bit TGA of width x height pixels of one colour 0xRRGGBB, opaque.
inline std::string Tga(int width, int height, uint32_t rgb = 0x302010) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = static_cast<char>(width), bytes[13] = static_cast<char>(width >> 8);
  bytes[14] = static_cast<char>(height), bytes[15] = static_cast<char>(height >> 8);
  bytes[16] = 32;
  bytes[17] = 0x28;  // top-left origin, 8 alpha bits
  const char pixel[4] = {static_cast<char>(rgb), static_cast<char>(rgb >> 8), static_cast<char>(rgb >> 16),
                         static_cast<char>(0xFF)};
  for (int i = 0; i < width * height; ++i) bytes.append(pixel, 4);
  return bytes;
}

class RenderSkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KA_REGISTRY_FILE", (std::filesystem::current_path() / "registry").c_str(), 1);
    ClearLanTable();
    ASSERT_TRUE(ka_base::kaBaseInit(kRenderTestConfig, nullptr, 0)) << ka_base::kaGetLastBaseError();
    output = new ka_base::RecordingOutput("capture");
    ka_base::kaGetBase()->GetLog()->AddOutput(ka_base::SmartPtr<ka_base::KaLogOutput>(output));
    TheMainWindow().Attach(&desktop, &render);
  }
  void TearDown() override {
    render.Shutdown();
    TheMainWindow().Destroy();
    TheMainWindow().Attach(nullptr, nullptr);
    ka_base::kaBaseRelease();
    ClearLanTable();
    unsetenv("KA_REGISTRY_FILE");
  }

  // A loose skin file "ucfile/<name>".
  static void WriteSkinFile(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories("ucfile");
    std::ofstream("ucfile/" + name, std::ios::binary) << bytes;
  }
  // The skin archive "ucfile.kap".
  static void WriteSkinArchive(const std::vector<ka_base::ZipEntrySpec>& entries) {
    ASSERT_TRUE(ka_base::WriteZip("ucfile.kap", entries));
  }
  // A loose skin of a message table and a script.
  static void WriteSkin(const std::string& script) {
    WriteSkinFile("message.csv", "STRID,LAN\nmsg_error,Error\n");
    WriteSkinFile("render.lua", script);
  }
  // Init and StartUp.
  bool Start() { return render.Init() && render.StartUp(); }

  // The script's global name as text ("" when it is not a string or number).
  std::string Global(const char* name) {
    lua_State* L = render.GetScript()->GetState();
    lua_getglobal(L, name);
    const char* text = lua_tostring(L, -1);
    const std::string value = text != nullptr ? text : "";
    lua_pop(L, 1);
    return value;
  }
  // How many logged lines begin with prefix.
  int LinesStartingWith(const std::string& prefix) const {
    return static_cast<int>(
        std::count_if(output->lines.begin(), output->lines.end(),
                      [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }
  platform::HeadlessWindow* Window() {
    return desktop.Windows().empty() ? nullptr : desktop.Windows().back();
  }

  ka_base::KaScratchFolder folder;
  platform::MessageBoxRecorder boxes;
  platform::HeadlessWindowSystem desktop;
  CRender render;
  ka_base::RecordingOutput* output = nullptr;  // owned by the root logger
};
