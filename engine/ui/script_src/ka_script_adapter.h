// The typed call adapters through which scripts call native functions. A native function is
// offered to a script as a Lua C closure whose body is ScriptFuncAdapter<R, Args...> and whose one
// upvalue is a full userdata holding the function's address, as wide as a machine pointer.
//
// A call reads the script's arguments into ScriptValues by negative index, so the k-th parameter
// from the end takes the k-th argument from the end: surplus leading arguments are ignored and
// missing leading ones arrive as zero values. Each value is converted by ScriptValue's As*
// readers into a local preset to 0, 0.0f, false or null, so a value of another kind arrives as
// that zero (a number passed for a text gives null, "12" passed for an int gives 0, 1 passed for
// a bool gives false).
//
// Contract:
//  - Parameters are int, float, bool or const char*; results void, int, unsigned (32-bit), bool or
//    const char*. A text parameter stays valid for the whole call; a null text result reaches the
//    script as nil.
//  - No adapter raises a Lua error: wrong counts and wrong kinds only give zero values. An adapter
//    answers the number of results it pushed (0 or 1).
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "ka_script_api.h"
#include "ka_script_value.h"

namespace ka_script {

// The block of upvalue 1 of the running C closure when it holds at least size bytes, else null.
const void* ScriptAdapterBlock(lua_State* L, size_t size);
// Sets a global: the name and then the value are the two values on top (both popped).
void ScriptSetGlobalTable(lua_State* L);

namespace adapter_detail {

inline void Read(const ScriptValue& v, int& out) { v.AsInt(out); }
inline void Read(const ScriptValue& v, float& out) { v.AsFloat(out); }
inline void Read(const ScriptValue& v, bool& out) { v.AsBool(out); }
inline void Read(const ScriptValue& v, const char*& out) { v.AsString(out); }

// The value converted to a parameter of type T, from a local preset to T's zero.
template <class T>
T Param(const ScriptValue& v) {
  T out{};
  Read(v, out);
  return out;
}

inline void Push(lua_State* L, int value) { ScriptPushInt(L, value); }
inline void Push(lua_State* L, unsigned value) { ScriptPushUInt(L, value); }
inline void Push(lua_State* L, bool value) { ScriptPushBool(L, value); }
inline void Push(lua_State* L, const char* value) { ScriptPushString(L, value); }
// Addresses and other values wider than 32 bits travel as numbers (53 bits exact).
inline void Push(lua_State* L, double value) { ScriptPushNumber(L, value); }

template <class R>
constexpr bool kIsResult = std::is_void_v<R> || std::is_same_v<R, int> || std::is_same_v<R, unsigned> ||
                           std::is_same_v<R, bool> || std::is_same_v<R, const char*> ||
                           std::is_same_v<R, double>;

// Calls the target and pushes its result; answers the number of results.
template <class R, class Target, class... Values>
int CallAndPush(lua_State* L, Target target, Values&&... values) {
  if constexpr (std::is_void_v<R>) {
    target(std::forward<Values>(values)...);
    return 0;
  } else {
    Push(L, target(std::forward<Values>(values)...));
    return 1;
  }
}

template <class R, class... Args, size_t... I>
int CallWithValues(lua_State* L, R (*target)(Args...), const ScriptValue* values, std::index_sequence<I...>) {
  return CallAndPush<R>(L, target, Param<Args>(values[I])...);
}

}  // namespace adapter_detail

// The body of a closure made by ScriptPushFunction for a target of type R (*)(Args...).
template <class R, class... Args>
int ScriptFuncAdapter(lua_State* L) {
  using Target = R (*)(Args...);
  const void* block = ScriptAdapterBlock(L, sizeof(Target));
  if (!block) return 0;
  Target target;
  std::memcpy(&target, block, sizeof target);
  if constexpr (sizeof...(Args) == 0) {
    return adapter_detail::CallAndPush<R>(L, target);
  } else {
    constexpr int kCount = static_cast<int>(sizeof...(Args));
    // The values live until the result is pushed: a text the target answers may point into them.
    ScriptValue values[kCount];
    for (int i = 0; i < kCount; ++i) GetScriptArg(L, i - kCount, &values[i]);
    return adapter_detail::CallWithValues(L, target, values, std::index_sequence_for<Args...>{});
  }
}

// Pushes a C closure of the adapter for target, its address in a full userdata upvalue.
template <class R, class... Args>
void ScriptPushFunction(lua_State* L, R (*target)(Args...)) {
  static_assert(adapter_detail::kIsResult<R>, "results are void, int, unsigned, bool, const char* or double");
  static_assert(((std::is_same_v<Args, int> || std::is_same_v<Args, float> || std::is_same_v<Args, bool> ||
                  std::is_same_v<Args, const char*>) &&
                 ...),
                "parameters are int, float, bool or const char*");
  void* block = ScriptNewUserData(L, sizeof target);
  std::memcpy(block, &target, sizeof target);
  ScriptPushCClosure(L, &ScriptFuncAdapter<R, Args...>, 1);
}

// Sets the global name to a closure of the adapter for target.
template <class R, class... Args>
void ScriptRegisterFunction(lua_State* L, const char* name, R (*target)(Args...)) {
  ScriptPushString(L, name);
  ScriptPushFunction(L, target);
  ScriptSetGlobalTable(L);
}

}  // namespace ka_script
