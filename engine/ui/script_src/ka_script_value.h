// ScriptValue: the engine's own copy of one Lua value (nil, number, boolean, string, table or a
// full userdata's pointer word), so that native code can hold script arguments and whole tables
// after the Lua stack has moved on. GetScriptArg reads one stack slot into a value.
//
// Contract:
//  - A value owns its text and its table; copies are deep. Only the field of the value's kind is
//    meaningful; every setter resets the others.
//  - The As* readers leave their out argument untouched when the kind does not match, so a caller
//    presets the answer it wants for a value of another kind.
//  - Reading never raises a Lua error and leaves the Lua stack as it found it. A table is read
//    down to kaScriptTableDepth levels; a deeper table, or a table that contains itself along the
//    path being read, reads as nil.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct lua_State;

namespace ka_script {

class ScriptValue;

// The key order of script tables: ScriptValue::Less.
struct ScriptValueLess {
  bool operator()(const ScriptValue& a, const ScriptValue& b) const;
};
using ScriptTable = std::map<ScriptValue, ScriptValue, ScriptValueLess>;

// Answers of GetScriptArg and ScriptValue::ReadTable.
constexpr int kScriptOk = 0;
constexpr int kScriptBadArg = 3;
constexpr int kScriptNotTable = 4;
constexpr int kScriptNoOut = 65535;

// Levels of nested tables that reading keeps: the table itself is level 1.
int kaScriptTableDepth();

// A number rounded to single precision; beyond the float range it becomes the infinity of its
// sign, so the conversion never overflows.
float kaScriptToFloat(double number);

class ScriptValue {
 public:
  enum Kind : int32_t { kNil = 0, kNumber = 1, kBool = 2, kText = 3, kTable = 4, kPointer = 5 };

  // Nil, with number 0.0, flag false, empty text and empty table.
  ScriptValue() = default;
  // Copies every field, the table deeply.
  ScriptValue(const ScriptValue& other);
  ScriptValue& operator=(const ScriptValue& other);
  // A value moved from is only to be assigned to or destroyed.
  ScriptValue(ScriptValue&& other) noexcept = default;
  ScriptValue& operator=(ScriptValue&& other) noexcept = default;
  ~ScriptValue() = default;

  // Each setter stores its own field, resets the others and sets the kind.
  void SetNumber(double number);
  void SetBool(bool flag);
  // Copies the text up to its NUL; a null text is kept as empty text.
  void SetString(const char* text);
  // The pointer word of a full userdata, as wide as a machine pointer.
  void SetPointer(uintptr_t pointer);
  void SetTable(const ScriptTable& table);
  void SetTable(ScriptTable&& table);

  // Number kind: the number truncated toward zero, saturated to the int range (NaN gives 0).
  void AsInt(int& out) const;
  // Number kind: the number rounded to single precision.
  void AsFloat(float& out) const;
  // Bool kind: the flag.
  void AsBool(bool& out) const;
  // Text kind: the value's own text, valid while the value lives unchanged.
  void AsString(const char*& out) const;

  // The fields as they stand; only the one of the value's kind is meaningful.
  Kind GetKind() const { return m_kind; }
  double GetNumber() const { return m_number; }
  bool GetFlag() const { return m_flag; }
  const std::string& GetText() const { return m_text; }
  uintptr_t GetPointer() const { return m_pointer; }
  // The table (empty unless the kind is table).
  const ScriptTable& GetTable() const;

  // Whether a orders before b: by kind number first (nil < number < bool < text < table <
  // pointer), then numbers numerically, false before true, texts byte-wise as unsigned bytes,
  // pointers by value. Two nils, or two tables, are equivalent.
  static bool Less(const ScriptValue& a, const ScriptValue& b);

  // Reads the Lua table at index into out: kScriptOk, kScriptNotTable (out untouched) or
  // kScriptNoOut for a null out.
  static int ReadTable(lua_State* L, int index, ScriptValue* out);

 private:
  void Reset(Kind kind);

  double m_number = 0.0;
  bool m_flag = false;
  std::string m_text;
  std::unique_ptr<ScriptTable> m_table;  // null: empty
  uintptr_t m_pointer = 0;
  Kind m_kind = kNil;
};

// Reads the stack slot at index (negative counts from the top) into out, taking the kind of the
// Lua type: a string is never read as a number nor a number as a string. kScriptOk;
// kScriptBadArg for an index outside the stack, an unreadable table or a null userdata block
// (out untouched); kScriptNoOut for a null out. Nil, light userdata, functions and threads give
// kScriptOk and leave out as it was.
int GetScriptArg(lua_State* L, int index, ScriptValue* out);

}  // namespace ka_script
