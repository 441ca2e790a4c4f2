// The layer that gives scripts written for Lua 5.0 the environment they expect on Lua 5.1:
//  - the fixed set of libraries: base (with coroutines, "require" and "include"), io, os, string,
//    math, table and ext; never debug, the package library or any loader of native modules;
//  - "require" as Lua 5.0 has it: the global _LOADED records loaded names, the path comes from
//    the global LUA_PATH, else the environment variable LUA_PATH, else "?;?.lua", and files are
//    compiled as Lua source only;
//  - lua_dobuffer: compile and run a buffer, reporting an error to the script's _ALERT function
//    (else as a line on standard error) and leaving only the chunk's results on the stack.
//
// Contract:
//  - _LOADED is kept in the registry (where the libraries find it) and is also the global
//    _LOADED; it starts empty.
//  - Nothing here ends the process on a script error: errors come back as Lua status codes.
#pragma once
#include <cstddef>

struct lua_State;

namespace ka_script {

// Opens the fixed set of libraries into a fresh state, in protected mode. False when Lua could
// not (no memory); the state is then unusable and should be closed.
bool kaLuaOpenLibraries(lua_State* L);

// Compiles the size bytes of buffer as a chunk named name and runs it with all its results left
// on the stack. On a compile or run error the message goes to the global function _ALERT when
// the script defines one (called protected; should it fail too, its own message goes to standard
// error), else as a line on standard error, and nothing is left on the stack. Lua's status code.
int kaLuaDoBuffer(lua_State* L, const char* buffer, size_t size, const char* name);

// Pushes the table of loaded names (_LOADED, kept in the registry); nil when it is missing.
void kaLuaPushLoaded(lua_State* L);

// The start of "require" and "include" (name): checks that argument 1 is a string and drops any
// further ones, leaves _LOADED at index 2 (raising "`_LOADED' is not a table" when it is not
// one) and _LOADED[name], read raw, at index 3. Answers the name.
const char* kaLuaCheckLoaded(lua_State* L);

// For a search path of templates separated by ";" (empty ones skipped): pushes the next
// template after path with every "?" replaced by name and answers the rest of the path; answers
// null, pushing nothing, when no template is left.
const char* kaLuaPushCandidate(lua_State* L, const char* path, const char* name);

// The text of an error message on top of the stack, for reports: "" for an empty stack, and a
// fixed text for an error object that is not a string.
const char* kaLuaErrorText(lua_State* L);

}  // namespace ka_script
