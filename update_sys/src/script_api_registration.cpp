// The table of the skin's 58 functions and their registration. Each function becomes a closure of
// the typed adapter of its signature holding its target's address, set under its global name.

#include <array>
#include <type_traits>

#include "ka_script_adapter.h"
#include "plugin_host.h"
#include "script_api.h"
#include "system_api.h"
#include "update_api.h"

namespace {

using namespace script_api;

// Pushes the closure of one target.
using PushClosure = void (*)(lua_State* L);

// The target is a template argument, not a function argument, so each Push<&F> is a plain function
// without captured data, and its address fits the constexpr table. ScriptPushFunction receives the
// target with its full type, from which the adapter of its signature follows.
template <auto Target>
void Push(lua_State* L) {
  ka_script::ScriptPushFunction(L, Target);
}

// The script's ShellExecute and OpenUrl answer nothing.
void ShellExecuteCall(const char* verb, const char* file, const char* parameters, const char* directory,
                      int32_t show) {
  // A result, if there is one, is dropped here: the adapter follows the signature of the
  // registered function, and this wrapper returns void.
  ShellExecute(verb, file, parameters, directory, show);
}
void OpenUrlCall(const char* url, int32_t show) { OpenUrl(url, show); }

struct Entry {
  const char* name;
  // A table with fewer rows than kScriptApiCount still compiles; the rows left over then have a
  // null push, which RegisterScriptApi would call. Change the count together with the table.
  PushClosure push;
};

// Registration order is the skin's contract: a script may look its functions up by position.
constexpr std::array<Entry, kScriptApiCount> kEntries = {{
    {"GetGameStartParams", &Push<&::GetGameStartParams>},
    {"RenderLoadImg", &Push<&RenderLoadImg>},
    {"RenderUnloadImg", &Push<&RenderUnloadImg>},
    {"FileExist", &Push<&FileExist>},
    {"SetAlphaType", &Push<&SetAlphaType>},
    {"SetStrAlign", &Push<&SetStrAlign>},
    {"SetStrColor", &Push<&SetStrColor>},
    {"SetFont", &Push<&SetFont>},
    {"SetStrFont", &Push<&SetStrFont>},
    {"DrawImg", &Push<&DrawImg>},
    {"DrawFrame", &Push<&DrawFrame>},
    {"DrawFrame2", &Push<&DrawFrame2>},
    {"DrawStr", &Push<&DrawStr>},
    {"GetStrWidth", &Push<&GetStrWidth>},
    {"GetStrHeight", &Push<&GetStrHeight>},
    {"SetClip", &Push<&SetClip>},
    {"GetUpdateStatus", &Push<&::GetUpdateStatus>},
    {"GetUpdateInfo", &Push<&::GetUpdateInfo>},
    {"StartUpdate", &Push<&::StartUpdate>},
    {"StopUpdate", &Push<&::StopUpdate>},
    {"SetLogServer", &Push<&::SetLogServer>},
    {"StartGame", &Push<&::StartGame>},
    {"StartGame_old", &Push<&::StartGame_old>},
    {"WindowCreate", &Push<&WindowCreate>},
    {"WindowCreateFromImg", &Push<&WindowCreateFromImg>},
    {"WindowMini", &Push<&WindowMini>},
    {"WindowClose", &Push<&::WindowClose>},
    {"WindowCenter", &Push<&WindowCenter>},
    {"WindowSetPos", &Push<&WindowSetPos>},
    {"WindowResize", &Push<&WindowResize>},
    {"ExecEx", &Push<&::ExecEx>},
    {"GetRegString", &Push<&::GetRegString>},
    {"SetRegString", &Push<&::SetRegString>},
    {"WriteInstallPathToReg", &Push<&::WriteInstallPathToReg>},
    {"OnBeginRender", &Push<&OnBeginRender>},
    {"OnEndRender", &Push<&OnEndRender>},
    {"ShowWeb", &Push<&ShowWeb>},
    {"ShowWeb2", &Push<&ShowWeb2>},
    {"ChangeUrl", &Push<&ChangeUrl>},
    {"HideWeb", &Push<&HideWeb>},
    {"ShowMessage", &Push<&::ShowMessage>},
    {"PostErrorMsg", &Push<&::PostErrorMsg>},
    {"ShowErrorMsg", &Push<&::ShowErrorMsg>},
    {"GetKeyState", &Push<&GetKeyState>},
    {"ShellExecute", &Push<&ShellExecuteCall>},
    {"OpenUrl", &Push<&OpenUrlCall>},
    {"Lan", &Push<&::Lan>},
    {"MergerPack", &Push<&::MergerPack>},
    {"SetVersionPos", &Push<&SetVersionPos>},
    {"SetVersionStr", &Push<&SetVersionStr>},
    {"LoadDll", &Push<&::LoadDll>},
    {"UnloadDll", &Push<&::UnloadDll>},
    {"SetAPI1", &Push<&::SetAPI1>},
    {"SetAPI2", &Push<&::SetAPI2>},
    {"CallAPI1", &Push<&::CallAPI1>},
    {"CallAPI2", &Push<&::CallAPI2>},
    {"LoadPlugin", &Push<&::LoadPluginFile>},
    {"UnloadPlugin", &Push<&::UnloadPluginFile>},
}};

// The names of kEntries, in order.
constexpr std::array<const char*, kScriptApiCount> Names() {
  std::array<const char*, kScriptApiCount> names{};
  // Copies only the pointers, so a name added or moved in kEntries follows here by itself and both
  // orders stay equal.
  for (size_t i = 0; i < kScriptApiCount; ++i) names[i] = kEntries[i].name;
  return names;
}
constexpr std::array<const char*, kScriptApiCount> kNames = Names();

// The renderer the functions draw through.
CScriptApiHost* g_host = nullptr;

}  // namespace

namespace script_api {

CScriptApiHost* Host() { return g_host; }
// One host serves the whole process, not one per Lua state: setting it also redirects functions
// registered earlier. The pointer is borrowed and not freed here, so it must stay valid until
// another host or null replaces it.
void SetHost(CScriptApiHost* host) { g_host = host; }

}  // namespace script_api

// The array has kScriptApiCount entries and no null at its end, so callers must bound their loop
// with that count. It is static data: the pointer stays valid and nobody frees it.
const char* const* ScriptApiNames() { return kNames.data(); }

void RegisterScriptApi(lua_State* L, CScriptApiHost* host) {
  SetHost(host);
  for (const Entry& entry : kEntries) {
    // Name first, closure second: they are the key and the value for the set call, so the order of
    // these three calls is fixed.
    ka_script::ScriptPushString(L, entry.name);
    entry.push(L);
    ka_script::ScriptSetGlobalTable(L);
  }
}
