#include "ka_script_value.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <lua.hpp>
#include <vector>

#include "ka_settings.h"

namespace ka_script {

namespace {

const ScriptTable& EmptyTable() {
  static const ScriptTable empty;
  return empty;
}

// The tables on the path from the outermost table being read down to the current one, by
// identity; its length is the current depth.
struct TablePath {
  std::vector<const void*> tables;
};

int ReadTableAt(lua_State* L, int index, ScriptValue* out, TablePath& path);

// Reads the value at index the way a table's key or value is read: booleans, numbers and strings
// as GetScriptArg reads them; a nested table (values only) through ReadTableAt; anything else,
// and a table beyond the depth limit or already on the path, stays nil.
void ReadEntry(lua_State* L, int index, ScriptValue& out, TablePath* path) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      out.SetBool(lua_toboolean(L, index) != 0);
      break;
    case LUA_TNUMBER:
      out.SetNumber(lua_tonumber(L, index));
      break;
    case LUA_TSTRING:
      out.SetString(lua_tostring(L, index));
      break;
    case LUA_TTABLE:
      if (path) ReadTableAt(L, index, &out, *path);
      break;
    default:
      break;
  }
}

int ReadTableAt(lua_State* L, int index, ScriptValue* out, TablePath& path) {
  if (!out) return kScriptNoOut;
  if (lua_type(L, index) != LUA_TTABLE) return kScriptNotTable;
  const void* self = lua_topointer(L, index);
  // A table deeper than the limit, one that contains itself, or no room left on the Lua stack
  // for the walk (key and value): the value stays nil rather than recursing without end.
  if (static_cast<int>(path.tables.size()) >= kaScriptTableDepth()) return kScriptOk;
  for (const void* outer : path.tables) {
    if (outer == self) return kScriptOk;
  }
  if (!lua_checkstack(L, 3)) return kScriptOk;
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;

  path.tables.push_back(self);
  ScriptTable table;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    ScriptValue key;
    ScriptValue value;
    ReadEntry(L, -2, key, nullptr);
    ReadEntry(L, -1, value, &path);
    table[std::move(key)] = std::move(value);
    lua_pop(L, 1);
  }
  path.tables.pop_back();
  out->SetTable(std::move(table));
  return kScriptOk;
}

}  // namespace

int kaScriptTableDepth() { return ka_settings::kScriptTableDepth; }

float kaScriptToFloat(double number) {
  if (number > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (number < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(number);
}

bool ScriptValueLess::operator()(const ScriptValue& a, const ScriptValue& b) const {
  return ScriptValue::Less(a, b);
}

ScriptValue::ScriptValue(const ScriptValue& other)
    : m_number(other.m_number),
      m_flag(other.m_flag),
      m_text(other.m_text),
      m_table(other.m_table ? std::make_unique<ScriptTable>(*other.m_table) : nullptr),
      m_pointer(other.m_pointer),
      m_kind(other.m_kind) {}

ScriptValue& ScriptValue::operator=(const ScriptValue& other) {
  if (this != &other) {
    ScriptValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void ScriptValue::Reset(Kind kind) {
  m_number = 0.0;
  m_flag = false;
  m_text.clear();
  m_table.reset();
  m_kind = kind;
}

void ScriptValue::SetNumber(double number) {
  Reset(kNumber);
  m_number = number;
}

void ScriptValue::SetBool(bool flag) {
  Reset(kBool);
  m_flag = flag;
}

void ScriptValue::SetString(const char* text) {
  Reset(kText);
  if (text) m_text = text;
}

void ScriptValue::SetPointer(uintptr_t pointer) {
  Reset(kPointer);
  m_pointer = pointer;
}

void ScriptValue::SetTable(const ScriptTable& table) { SetTable(ScriptTable(table)); }

void ScriptValue::SetTable(ScriptTable&& table) {
  Reset(kTable);
  if (!table.empty()) m_table = std::make_unique<ScriptTable>(std::move(table));
}

void ScriptValue::AsInt(int& out) const {
  if (m_kind != kNumber) return;
  // Scripts may pass any number; the conversion saturates instead of overflowing.
  double n = std::trunc(m_number);
  if (std::isnan(n)) {
    out = 0;
  } else if (n <= static_cast<double>(INT32_MIN)) {
    out = INT32_MIN;
  } else if (n >= static_cast<double>(INT32_MAX)) {
    out = INT32_MAX;
  } else {
    out = static_cast<int>(n);
  }
}

void ScriptValue::AsFloat(float& out) const {
  if (m_kind == kNumber) out = kaScriptToFloat(m_number);
}

void ScriptValue::AsBool(bool& out) const {
  if (m_kind == kBool) out = m_flag;
}

void ScriptValue::AsString(const char*& out) const {
  if (m_kind == kText) out = m_text.c_str();
}

const ScriptTable& ScriptValue::GetTable() const { return m_table ? *m_table : EmptyTable(); }

bool ScriptValue::Less(const ScriptValue& a, const ScriptValue& b) {
  if (a.m_kind != b.m_kind) return a.m_kind < b.m_kind;
  switch (a.m_kind) {
    case kNumber:
      return a.m_number < b.m_number;
    case kBool:
      return !a.m_flag && b.m_flag;
    case kText:
      return std::strcmp(a.m_text.c_str(), b.m_text.c_str()) < 0;
    case kPointer:
      return a.m_pointer < b.m_pointer;
    default:
      return false;
  }
}

int ScriptValue::ReadTable(lua_State* L, int index, ScriptValue* out) {
  TablePath path;
  return ReadTableAt(L, index, out, path);
}

int GetScriptArg(lua_State* L, int index, ScriptValue* out) {
  if (!out) return kScriptNoOut;
  int top = lua_gettop(L);
  if (index == 0 || index > top || index < -top) return kScriptBadArg;
  switch (lua_type(L, index)) {
    case LUA_TTABLE:
      return ScriptValue::ReadTable(L, index, out) == kScriptOk ? kScriptOk : kScriptBadArg;
    case LUA_TUSERDATA: {
      const void* block = lua_touserdata(L, index);
      if (!block) return kScriptBadArg;
      // The block's first pointer-wide word; a smaller block gives the bytes it has.
      uintptr_t word = 0;
      size_t size = lua_objlen(L, index);
      std::memcpy(&word, block, size < sizeof word ? size : sizeof word);
      out->SetPointer(word);
      return kScriptOk;
    }
    default:
      ReadEntry(L, index, *out, nullptr);
      return kScriptOk;
  }
}

}  // namespace ka_script
