// The thin wrappers through which the application reaches Lua: the renderer's calls into the
// skin script, the registration of the script API and the call adapters use these and nothing
// else of Lua's interface.
//
// Contract:
//  - Each forwards to the Lua operation of the same purpose on the given state, with Lua's own
//    stack rules; none adds a check of its own except where a line below says so.
//  - A Lua state is used by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

struct lua_State;

namespace ka_script {

using ScriptCFunction = int (*)(lua_State*);

// Pushes the text, or nil for a null text.
void ScriptPushString(lua_State* L, const char* text);
// Pushes a signed 32-bit value as a number.
void ScriptPushInt(lua_State* L, int32_t value);
void ScriptPushBool(lua_State* L, bool value);
// Pushes an unsigned 32-bit value as a number from 0 to 4294967295.
void ScriptPushUInt(lua_State* L, uint32_t value);
// Pushes a boolean that is true for any value but 0.
void ScriptPushBoolean(lua_State* L, int value);
void ScriptPushNumber(lua_State* L, double value);
// Pops count values and pushes a C closure holding them as its upvalues.
void ScriptPushCClosure(lua_State* L, ScriptCFunction function, int count);
// Pushes a new full userdata of size bytes and answers its block.
void* ScriptNewUserData(lua_State* L, size_t size);
// The block of a userdata at index, else null.
void* ScriptToUserData(lua_State* L, int index);
// t[k] = v with t at index, k and v the two values on top (both popped).
void ScriptSetTable(lua_State* L, int index);
// Pushes the global of that name.
void ScriptGetGlobal(lua_State* L, const char* name);
int ScriptGetTop(lua_State* L);
// Pops count values.
void ScriptPop(lua_State* L, int count);
// Grows the stack by room slots or raises Lua's "stack overflow" error with message.
void ScriptCheckStack(lua_State* L, int room, const char* message);
// The Lua type number of the value at index (LUA_TNONE for an index outside the stack).
int ScriptType(lua_State* L, int index);
// Calls the function below args arguments in protected mode; Lua's status code.
int ScriptPCall(lua_State* L, int args, int results, int handler);
int ScriptIsNumber(lua_State* L, int index);
int ScriptIsString(lua_State* L, int index);
// The text of a string or number at index (a number is converted in place), else null.
const char* ScriptToString(lua_State* L, int index);
// The number at index (a numeric string converts), else 0.
double ScriptToNumber(lua_State* L, int index);

}  // namespace ka_script
