#include "render/script_call.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <limits>

#include "ka_lua_script.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The text answered when a failed call left no message string (an error object of another type).
constexpr const char* kNoErrorText = "error object is not a string";

bool EndsArguments(char letter) { return letter == ':' || letter == '>'; }

// Saturating truncation of value to the integer type's range; NaN is 0.
template <typename Int>
Int Saturate(double value) {
  if (std::isnan(value)) return 0;
  // Both limits are exact as doubles for int and int64_t's lower one; the upper one of int64_t
  // rounds up to 2^63, so values at or above it saturate.
  constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double kHigh = static_cast<double>(std::numeric_limits<Int>::max());
  if (value <= kLow) return std::numeric_limits<Int>::min();
  if (value >= kHigh) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// Writes the result at stack index index through the next pointer of values.
void WriteResult(lua_State* L, int index, char letter, va_list& values) {
  const double number = lua_isnumber(L, index) ? lua_tonumber(L, index) : 0.0;
  switch (letter) {
    case 'd':
      *va_arg(values, double*) = number;
      break;
    case 'f':
      *va_arg(values, float*) = ScriptNumberToFloat(number);
      break;
    case 'i':
    case 'b':
      *va_arg(values, int*) = ScriptNumberToInt(number);
      break;
    case 'u':
      *va_arg(values, unsigned*) = ScriptNumberToUnsigned(number);
      break;
    case 's':
      *va_arg(values, const char**) = lua_tostring(L, index);
      break;
    default:
      break;
  }
}

}  // namespace

const char* ScriptErrorText(lua_State* L, int base) {
  // The message is read only when the failure left one on the stack.
  if (lua_gettop(L) <= base) return nullptr;
  const char* text = lua_tostring(L, -1);
  return text != nullptr ? text : kNoErrorText;
}

int ScriptNumberToInt(double value) { return Saturate<int>(value); }

unsigned ScriptNumberToUnsigned(double value) {
  return static_cast<unsigned>(static_cast<uint64_t>(Saturate<int64_t>(value)) & 0xFFFFFFFFu);
}

float ScriptNumberToFloat(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

const char* CallScriptFunc(ka_script::KaLuaScript* script, const char* name, const char* format, ...) {
  if (script == nullptr || script->GetState() == nullptr || name == nullptr || format == nullptr) {
    return "no script";
  }
  lua_State* L = script->GetState();
  const int base = lua_gettop(L);
  va_list values;
  va_start(values, format);
  lua_getglobal(L, name);
  const char* letter = format;
  int arguments = 0;
  for (; *letter != '\0' && !EndsArguments(*letter); ++letter) {
    switch (*letter) {
      case 'b':
        lua_pushboolean(L, va_arg(values, int) != 0);
        break;
      case 'd':
      case 'f':
        lua_pushnumber(L, va_arg(values, double));
        break;
      case 'i':
        lua_pushnumber(L, va_arg(values, int));
        break;
      case 'u':
        lua_pushnumber(L, va_arg(values, unsigned));
        break;
      case 's':
        lua_pushstring(L, va_arg(values, const char*));
        break;
      default:
        break;
    }
    ++arguments;
    luaL_checkstack(L, 1, "too many arguments");
  }
  const char* resultLetters = *letter != '\0' ? letter + 1 : letter;
  int results = 0;
  for (const char* r = resultLetters; *r != '\0'; ++r) ++results;
  if (lua_pcall(L, arguments, results, 0) != 0) {
    va_end(values);
    const char* text = ScriptErrorText(L, base);
    lua_settop(L, base);
    if (text == nullptr) text = kNoErrorText;
    return text;
  }
  for (int i = 0; i < results; ++i) WriteResult(L, base + 1 + i, resultLetters[i], values);
  va_end(values);
  lua_settop(L, base);
  return nullptr;
}
