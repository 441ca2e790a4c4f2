// Where scripts read the files they include: a pair of process-wide hooks the host installs (the
// launcher reads included scripts from the skin archive through them), else the engine's file
// system. Also the script function "include", which runs such a file.
//
// Contract:
//  - A read hook answers a buffer of the file's bytes followed by a NUL and sets the size without
//    the NUL, or answers null; the free hook releases what the read hook answered. Install both
//    or neither: without hooks buffers come from the file system reader below and are released
//    with delete[].
//  - The hooks are plain process-wide values, set once before scripts run; nothing guards them.
//  - Whole-file reads refuse a stream whose length is unknown or beyond kaScriptMaxBytes, and one
//    that delivers fewer bytes than its length.
#pragma once
#include <cstdint>

struct lua_State;

namespace ka_base {
class KaArchive;
}

namespace ka_script {

using ScriptReadHook = char* (*)(const char* name, int32_t* size);
using ScriptFreeHook = void (*)(char* buffer);

// Replaces both hooks; null hooks switch back to the file system.
void kaSetScriptFileHooks(ScriptReadHook read, ScriptFreeHook release);

// The bytes of a script file and a NUL behind them, size set without the NUL; null (size
// untouched) when it cannot be read. Through the read hook when one is set, else through the
// base's file system.
char* ReadScriptFile(const char* name, int32_t* size);
// Releases a buffer ReadScriptFile answered (null is ignored).
void FreeScriptFile(char* buffer);

// Largest script, in bytes, that is read whole.
int32_t kaScriptMaxBytes();
// The rest of a loading archive read whole into a new[] buffer with a NUL behind it, size set
// without the NUL; null when the length is unknown or too large, memory runs out or the archive
// delivers fewer bytes than its length.
char* kaReadScriptArchive(ka_base::KaArchive& archive, int32_t* size);

// The script function include(name): the value _LOADED[name] when it is neither nil nor false;
// else the first of the files name and name .. ".lua" that can be read, run as a chunk named
// after that file, answering the chunk's last result (or the file name when it returns nothing);
// nil when neither can be read. A file that does not compile or raises an error gives the error
// "error loading package `<name>' (<file name>)" once Lua's own message was reported the way
// lua_dobuffer reports it. include never records anything in _LOADED.
int kaScriptInclude(lua_State* L);

}  // namespace ka_script
