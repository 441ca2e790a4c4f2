/*
 * Lets a script do 32-bit arithmetic, touch memory by address and call native code. The arithmetic
 * and memory functions turn their Lua arguments into machine values through checking helpers,
 * which raise a Lua error on a bad type, then push a result or leave their last argument as the
 * answer. Native calls take two steps: WrapFunction binds a sample of the result type and a
 * symbol's address to a CallNative closure, and calling that closure converts the arguments and
 * the answer.
 */
#include "ka_script_ext.h"

#include <cmath>
#include <cstring>
#include <lua.hpp>

#include "ka_script_value.h"
#include "platform/low_memory.h"
#include "platform/native_library.h"

namespace ka_script {

namespace {

constexpr int kMaxNativeArgs = 8;

// A number truncated toward zero into 64 bits, saturating at both ends; NaN gives 0.
int64_t TruncateToInt64(double n) {
  if (std::isnan(n)) return 0;
  // The bound is 2^63, the first double too large for the type. Casting an out-of-range double is
  // undefined, so these tests must come before the cast.
  if (n >= 9223372036854775808.0) return INT64_MAX;
  if (n <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(n);
}

// Keeps the low 32 bits: -1 becomes 4294967295 and 4294967301 becomes 5. Saturation comes first,
// so a huge positive number gives 4294967295 and a huge negative one gives 0.
uint32_t CheckWord(lua_State* L, int arg) { return static_cast<uint32_t>(TruncateToInt64(luaL_checknumber(L, arg))); }

uintptr_t CheckAddress(lua_State* L, int arg) {
  const int64_t value = TruncateToInt64(luaL_checknumber(L, arg));
  // A negative address is what 32-bit arithmetic made of one with its top bit set.
  return value < 0 ? static_cast<uint32_t>(value) : static_cast<uintptr_t>(value);
}

// An address that memory is read from or written to: null is refused, not dereferenced.
unsigned char* CheckMemory(lua_State* L, int arg) {
  const uintptr_t address = CheckAddress(L, arg);
  // luaL_argerror does not return, so the cast below sees a non-zero address.
  if (address == 0) luaL_argerror(L, arg, "null address");
  return reinterpret_cast<unsigned char*>(address);
}

int Unsigned(lua_State* L, uint32_t value) {
  lua_pushnumber(L, value);
  return 1;
}

// Raises a Lua error whose message is the text alone, without a position.
int RaiseText(lua_State* L, const char* text) {
  lua_pushstring(L, text);
  return lua_error(L);
}

// The count is masked to 0 to 31 because shifting a 32-bit value by 32 or more is undefined in
// C++: 33 shifts by 1, and 32 leaves the operand unchanged.
int ShiftLeft(lua_State* L) { return Unsigned(L, CheckWord(L, 1) << (CheckWord(L, 2) & 31)); }
int ShiftRight(lua_State* L) { return Unsigned(L, CheckWord(L, 1) >> (CheckWord(L, 2) & 31)); }
int Xor(lua_State* L) { return Unsigned(L, CheckWord(L, 1) ^ CheckWord(L, 2)); }
int And(lua_State* L) { return Unsigned(L, CheckWord(L, 1) & CheckWord(L, 2)); }
int Or(lua_State* L) { return Unsigned(L, CheckWord(L, 1) | CheckWord(L, 2)); }
// Overflow wraps: 4294967295 plus 2 gives 1.
int AddUnsigned(lua_State* L) { return Unsigned(L, CheckWord(L, 1) + CheckWord(L, 2)); }

int MemoryAlloc(lua_State* L) {
  const int64_t size = TruncateToInt64(luaL_checknumber(L, 1));
  // A negative size would turn into an enormous size_t, so it gives address 0, just as a null
  // block does.
  void* block = size < 0 ? nullptr : platform::AllocateLowMemory(static_cast<size_t>(size));
  lua_pushnumber(L, static_cast<double>(reinterpret_cast<uintptr_t>(block)));
  return 1;
}

// The functions that store or release answer their last argument: they push nothing and answer
// one result, which Lua takes from the top of the stack.
int MemoryFree(lua_State* L) {
  platform::FreeLowMemory(reinterpret_cast<void*>(CheckAddress(L, 1)));
  return 1;
}

// Copying bytes instead of dereferencing a T pointer allows an address that is not aligned for T.
template <class T>
T Load(const unsigned char* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

template <class T>
void Store(unsigned char* address, T value) {
  std::memcpy(address, &value, sizeof value);
}

int ReadByte(lua_State* L) {
  lua_pushnumber(L, Load<uint8_t>(CheckMemory(L, 1)));
  return 1;
}

int ReadWord(lua_State* L) {
  lua_pushnumber(L, Load<uint16_t>(CheckMemory(L, 1)));
  return 1;
}

int ReadDword(lua_State* L) { return Unsigned(L, Load<uint32_t>(CheckMemory(L, 1))); }

int ReadFloat(lua_State* L) {
  lua_pushnumber(L, Load<float>(CheckMemory(L, 1)));
  return 1;
}

int ReadText(lua_State* L) {
  // CheckAddress, unlike CheckMemory, lets null through, and lua_pushstring turns it into nil. Any
  // other address must hold text ending in a NUL.
  lua_pushstring(L, reinterpret_cast<const char*>(CheckAddress(L, 1)));
  return 1;
}

int WriteByte(lua_State* L) {
  unsigned char* address = CheckMemory(L, 1);
  // Raises the error for a value that is not a number, for which kaLuaToInt32 alone would give 0.
  // The store keeps the low 8 bits, so 300 writes 44.
  luaL_checknumber(L, 2);
  Store(address, static_cast<uint8_t>(kaLuaToInt32(L, 2)));
  return 1;
}

int WriteWord(lua_State* L) {
  unsigned char* address = CheckMemory(L, 1);
  luaL_checknumber(L, 2);
  Store(address, static_cast<uint16_t>(kaLuaToInt32(L, 2)));
  return 1;
}

int WriteDword(lua_State* L) {
  unsigned char* address = CheckMemory(L, 1);
  Store(address, CheckWord(L, 2));
  return 1;
}

int WriteFloat(lua_State* L) {
  unsigned char* address = CheckMemory(L, 1);
  Store(address, kaScriptToFloat(luaL_checknumber(L, 2)));
  return 1;
}

int WriteText(lua_State* L) {
  unsigned char* address = CheckMemory(L, 1);
  const char* text = luaL_checkstring(L, 2);
  // The terminating NUL is copied too, so the target needs one byte more than the text.
  std::memcpy(address, text, std::strlen(text) + 1);
  return 1;
}

int LoadNative(lua_State* L) {
  lua_pushlightuserdata(L, platform::LoadNativeLibrary(luaL_checkstring(L, 1)));
  return 1;
}

int CallNative(lua_State* L);

int WrapFunction(lua_State* L) {
  void* library = lua_touserdata(L, 1);
  const char* name = luaL_checkstring(L, 2);
  // Fixes the stack at three slots, so a missing third argument becomes nil, which selects a light
  // userdata result.
  lua_settop(L, 3);
  lua_pushvalue(L, 3);
  // A symbol that was not found is bound as null and is refused when the wrapper is called, not
  // here.
  lua_pushlightuserdata(L, platform::FindNativeSymbol(library, name));
  lua_pushcclosure(L, CallNative, 2);
  return 1;
}

// Upvalue 1 selects by its Lua type how the answer is converted; upvalue 2 is the function's
// address. Called directly as "ca" there are no upvalues, so acceptable arguments still end in
// "function not found".
int CallNative(lua_State* L) {
  const int count = lua_gettop(L);
  uintptr_t words[kMaxNativeArgs] = {};
  for (int i = 1; i <= count; ++i) {
    uintptr_t word = 0;
    switch (lua_type(L, i)) {
      case LUA_TNIL:
        break;
      case LUA_TBOOLEAN:
        word = lua_toboolean(L, i) ? 1 : 0;
        break;
      case LUA_TLIGHTUSERDATA:
        word = reinterpret_cast<uintptr_t>(lua_touserdata(L, i));
        break;
      case LUA_TNUMBER:
        // The whole truncated value: a callee taking a 32-bit integer reads its low half, one
        // taking an address reads all of it.
        word = static_cast<uintptr_t>(TruncateToInt64(lua_tonumber(L, i)));
        break;
      case LUA_TSTRING:
        // The callee gets Lua's own string memory, valid while the argument stays on the stack, so
        // it must neither write to it nor keep it.
        word = reinterpret_cast<uintptr_t>(lua_tostring(L, i));
        break;
      default:
        return RaiseText(L, "unknown argument type");
    }
    // Arguments past the eighth are still checked for type, so an unsupported type is reported
    // ahead of an excessive count.
    if (i <= kMaxNativeArgs) words[i - 1] = word;
  }
  if (count > kMaxNativeArgs) return RaiseText(L, "argument too much");
  void* function = lua_touserdata(L, lua_upvalueindex(2));
  if (function == nullptr) return RaiseText(L, "function not found");

  // Every argument travels as a machine word; a callee that takes fewer ignores the rest.
  using Native = uintptr_t (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                               uintptr_t);
  const uintptr_t answer = reinterpret_cast<Native>(function)(words[0], words[1], words[2], words[3], words[4],
                                                               words[5], words[6], words[7]);
  // The kind is examined after the call, so an unsupported one raises its error when the native
  // function has already run.
  switch (lua_type(L, lua_upvalueindex(1))) {
    case LUA_TNIL:
      lua_pushlightuserdata(L, reinterpret_cast<void*>(answer));
      break;
    case LUA_TBOOLEAN:
      lua_pushboolean(L, static_cast<uint32_t>(answer) != 0);
      break;
    case LUA_TNUMBER:
      // The low 32 bits are read as signed: 4294967295 reaches the script as -1.
      lua_pushnumber(L, static_cast<int32_t>(static_cast<uint32_t>(answer)));
      break;
    case LUA_TSTRING:
      lua_pushstring(L, reinterpret_cast<const char*>(answer));
      break;
    default:
      return RaiseText(L, "unknown return value type");
  }
  return 1;
}

const luaL_Reg kExtFunctions[] = {
    {"ls", ShiftLeft},   {"rs", ShiftRight},  {"x", Xor},           {"a", And},           {"o", Or},
    {"ua", AddUnsigned}, {"ma", MemoryAlloc}, {"fe", MemoryFree},   {"rb", ReadByte},     {"rw", ReadWord},
    {"rd", ReadDword},   {"rf", ReadFloat},   {"ra", ReadText},     {"wb", WriteByte},    {"ww", WriteWord},
    {"wd", WriteDword},  {"wf", WriteFloat},  {"wa", WriteText},    {"ca", CallNative},   {"ld", LoadNative},
    {"ad", WrapFunction}, {nullptr, nullptr}};

}  // namespace

int32_t kaLuaToInt32(lua_State* L, int index) {
  return static_cast<int32_t>(static_cast<uint32_t>(TruncateToInt64(lua_tonumber(L, index))));
}

int luaopen_ext(lua_State* L) {
  luaL_register(L, "ext", kExtFunctions);
  return 1;
}

}  // namespace ka_script
