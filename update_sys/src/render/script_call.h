// CallScriptFunc: how the launcher calls a global function of its skin script. A format text of
// letters describes the arguments that follow it and, after a ":" or ">", the results, each
// written through a pointer that follows the argument values:
//   "b" int (pushed as a boolean; read back as the number truncated, so true, false and nil
//       read as 0), "d" double, "f" double argument / float result, "i" int, "u" unsigned int,
//   "s" const char* (a result points into the script's state).
// For example CallScriptFunc(script, "OnHitCaption", "ii:b", x, y, &caption).
//
// Contract:
//  - Answers null on success, else the error text (valid until the next call into the script,
//    which callers log at once); the result pointers are then left alone.
//  - A global that is not a function fails with Lua's own message; missing results read as 0
//    (null for "s"); a result that is not a number reads as 0 for the number letters.
//  - Numbers convert without undefined behaviour: NaN reads as 0 and out-of-range values
//    saturate at the limits of int (for "i" and "b"), of a 64-bit integer before its low 32 bits
//    are taken (for "u") and of float (for "f", beyond them infinity).
//  - A string result stays valid until the next call into the script; callers copy it.
//  - The caller holds the script lock where one is needed; nothing here locks.
#pragma once

struct lua_State;
namespace ka_script {
class KaLuaScript;
}

// Calls name in script's Lua state with the values described by format (see above).
const char* CallScriptFunc(ka_script::KaLuaScript* script, const char* name, const char* format, ...);

// The error a failed call or run left on L's stack above base: its text, or a fixed text when
// the error is no string; null when nothing is left above base. Pops nothing.
const char* ScriptErrorText(lua_State* L, int base);

// A script number as an int: truncated toward zero, NaN as 0, saturated at the int limits.
int ScriptNumberToInt(double value);
// A script number as an unsigned int: the low 32 bits of the number truncated to a 64-bit
// integer (saturated at its limits, NaN as 0).
unsigned ScriptNumberToUnsigned(double value);
// A script number rounded to float; beyond float's range it becomes infinity of its sign.
float ScriptNumberToFloat(double value);
