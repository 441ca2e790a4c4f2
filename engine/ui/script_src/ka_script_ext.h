// "ext": the script host's own Lua library, opened into every script's state after the standard
// libraries. It gives scripts 32-bit unsigned bit arithmetic (ls, rs, x, a, o, ua), raw memory by
// address (ma, fe, rb, rw, rd, rf, ra, wb, ww, wd, wf, wa) and calls of functions exported by
// native libraries (ld loads a library, ad wraps one of its functions as a Lua function whose
// calls pass through ca).
//
// Contract:
//  - Bit operands are numbers truncated toward zero of which the low 32 bits count; unsigned
//    results are numbers from 0 to 4294967295. Conversions saturate, so no number (huge, infinite
//    or NaN) reaches an undefined conversion.
//  - Addresses are full-width: a Lua number holds 53 bits exactly, which covers every user-space
//    address of this machine; a negative address counts modulo 2^32, as 32-bit arithmetic leaves
//    it. Memory that "ma" hands out lies below 4 GiB, so a script's 32-bit arithmetic on its
//    addresses stays valid.
//  - Memory functions trust the addresses they are given, except that null is refused with a Lua
//    error (ra answers nil for it, fe ignores it); "fe" releases only blocks "ma" handed out.
//  - A wrapped native function takes up to 8 arguments as machine words and answers one value
//    by the kind it was wrapped with; a function that was not found (null address) is refused
//    with a Lua error rather than called.
#pragma once
#include <cstdint>

struct lua_State;

namespace ka_script {

// Opens "ext" into the state's globals (creating or extending the table); answers 1.
int luaopen_ext(lua_State* L);

// The value at index converted as lua_tonumber converts it (a numeric string converts; an
// invalid index or another value gives 0), truncated toward zero and taken modulo 2^32 as a
// signed 32-bit integer (NaN gives 0).
int32_t kaLuaToInt32(lua_State* L, int index);

}  // namespace ka_script
