// Engine variables: named, typed settings (bool, integer, float or text) that code declares
// beside the code that reads them, and that the "var" console command lists, shows and sets from
// text, guarded by a privilege level. A variable may hold its value within a range and may announce
// every change with the event "VarModified".
//
// Declaring and registering:
//  - A variable is declared by constructing its record, usually as a static object. Every
//    declaration joins the process-wide list of declared variables (the latest in front).
//  - The base's registry (KaVarMgr) takes the whole list when its RegisterStatics runs at start-up;
//    a variable declared while that registry lives is entered into it at once.
//  - Of two variables of one name the registry keeps the one it got first: RegisterStatics walks
//    the list from the latest declaration, so the later static declaration wins.
//  - A variable leaves the list and its registry when it is destroyed; a registry that goes first
//    lets go of its variables. Names are not copied: a name must live as long as its variable.
//  - Per-object variables (kPerObject) keep in their value word the offset of the value inside an
//    object. They are never entered into a registry and the setters below leave them alone.
//
// Concurrency: none, except that integers are read and written as single atomic words, so that a
// counter that other threads move (such as "opening_files") can be shown without a data race.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "ka_str.h"

namespace ka_base {

class KaObject;
class KaVarMgr;

class KaVar {
 public:
  // Types, in the low byte of the flags. Any other value there makes the variable invalid: it
  // cannot be set from text and shows as an error.
  static constexpr uint32_t kBool = 1;   // storage: bool
  static constexpr uint32_t kInt = 2;    // storage: int32_t
  static constexpr uint32_t kFloat = 4;  // storage: float
  static constexpr uint32_t kText = 8;   // storage: KaStr
  static constexpr uint32_t kTypeMask = 0xFF;
  // Every set (also one that keeps the value) sends "VarModified" with the variable as its 'p'.
  static constexpr uint32_t kAnnounce = 0x200;
  // Integer and float values are held within minimum and maximum.
  static constexpr uint32_t kClamp = 0x2000;
  // The value lives in each object at the offset kept in the value word.
  static constexpr uint32_t kPerObject = 0x10000;
  // The privilege (0..127) sits in bits 24 to 30. A declaration that sets none of bits 24 to 31
  // gets kDefaultPrivilege; bit 31 (kPrivilegeGiven) only marks the privilege as given, so that a
  // declaration can ask for privilege 0.
  static constexpr int kPrivilegeShift = 24;
  static constexpr uint32_t kPrivilegeMask = 0x7F000000;
  static constexpr uint32_t kPrivilegeGiven = 0x80000000;
  static constexpr uint32_t kPrivilegeBits = kPrivilegeMask | kPrivilegeGiven;
  static constexpr int kDefaultPrivilege = 9;

  // The privilege field for flags, marked as given: Privilege(3) | kInt.
  static constexpr uint32_t Privilege(int privilege) {
    return ((static_cast<uint32_t>(privilege) << kPrivilegeShift) & kPrivilegeMask) | kPrivilegeGiven;
  }

  // A variable whose value lives at value, of the storage type its flags name (see the types
  // above); without a range. For a per-object variable value is null and objectOffset gives the
  // value's place in the object.
  KaVar(const char* name, uint32_t flags, void* value, uint32_t objectOffset = 0);
  // An integer or float variable with the range it is clamped to when flags carry kClamp. The
  // type in the flags is set to match the storage.
  KaVar(const char* name, uint32_t flags, int32_t* value, int32_t minimum, int32_t maximum);
  KaVar(const char* name, uint32_t flags, float* value, float minimum, float maximum);
  ~KaVar();

  KaVar(const KaVar&) = delete;
  KaVar& operator=(const KaVar&) = delete;

  const char* Name() const { return m_name; }
  uint32_t Flags() const { return m_flags; }
  // The type byte of the flags (kBool, kInt, kFloat, kText or an invalid value).
  uint32_t Type() const { return m_flags & kTypeMask; }
  int Privilege() const { return static_cast<int>((m_flags & kPrivilegeMask) >> kPrivilegeShift); }
  bool IsPerObject() const { return (m_flags & kPerObject) != 0; }
  // The value's offset in an object (per-object variables only).
  uint32_t ObjectOffset() const { return static_cast<uint32_t>(m_word); }

  // The value of an ordinary variable of that type; false, 0, 0.0 or "" for another type and for
  // a per-object variable.
  bool GetBool() const;
  int32_t GetInt() const;
  float GetFloat() const;
  const char* GetText() const;

  // Setters of an ordinary variable: each acts only on a variable of its own type (another type or
  // a per-object variable: nothing happens). Integers and floats are clamped first when the
  // variable has kClamp (a float that compares neither below nor above the range, such as a NaN, is
  // kept as it is); a text is copied. Then, with kAnnounce, "VarModified" is sent.
  void SetBool(bool value);
  void SetInt(int32_t value);
  void SetFloat(float value);
  void SetText(const char* value);

  // Sets the variable from text by its type: bool from "true"/"false" at the start of the text
  // (any case), else from the text's integer value being non-zero; integer by the atoi rules (the
  // value saturates at the int32 range); float by the atof rules; text as it is. False (nothing
  // set) for an invalid type and for a per-object variable.
  bool SetFromText(const char* text);

 protected:
  // An integer variable whose value is the record's inline value word.
  struct InlineInt {
    int32_t initial;
  };
  KaVar(const char* name, uint32_t flags, InlineInt value, int32_t minimum, int32_t maximum);

  // The inline value word: the value of a KaStaticVar, or a per-object variable's offset.
  int32_t m_word = 0;

 private:
  friend class KaVarMgr;

  void SetRange(int32_t minimum, int32_t maximum);
  void SetRange(float minimum, float maximum);
  void Announce();
  void Declare();

  const char* m_name;
  uint32_t m_flags;
  int32_t m_intMin = 0;
  int32_t m_intMax = 0;
  float m_floatMin = 0.0f;
  float m_floatMax = 0.0f;
  void* m_value;
  KaVar* m_nextDeclared = nullptr;  // the variable declared before this one
  KaVarMgr* m_registry = nullptr;   // the registry that holds this variable, if any
};

// The static declaration of an integer variable whose value the record keeps itself. It is clamped
// to minimum..maximum only when the maximum is not below the minimum.
class KaStaticVar : public KaVar {
 public:
  KaStaticVar(const char* name, uint32_t flags, int32_t initial, int32_t minimum, int32_t maximum);

  // Moves the value by delta as one atomic step, without clamping or announcing: for a counter
  // that code keeps in the variable (several threads may move it at once).
  void Add(int32_t delta);
};

// The registry of engine variables, by name in byte order. The base holds one; kaGetVarMgr
// (ka_base.h) reaches it.
class KaVarMgr {
 public:
  KaVarMgr() = default;
  // Lets go of the variables it holds (they stay declared and can join another registry).
  ~KaVarMgr();

  KaVarMgr(const KaVarMgr&) = delete;
  KaVarMgr& operator=(const KaVarMgr&) = delete;

  // Enters every declared variable, the latest declaration first, and from then on takes each new
  // declaration at once. A second call on the same registry does nothing.
  void RegisterStatics();
  // Enters one variable. Per-object variables are skipped, and a name already held keeps the
  // variable it has. True when var was entered.
  bool Add(KaVar* var);
  // Takes a variable out (nothing when it is not held).
  void Remove(KaVar* var);

  // The variable of that name whose privilege is not above privilege, or null. The name is split
  // at "."; an empty name or one of several parts finds nothing (object variables are not reached
  // through the registry). *object, when given, is set to null.
  KaVar* Find(const char* name, int privilege, KaObject** object = nullptr) const;
  // Finds the variable and sets it from text (KaVar::SetFromText). False when it is not found,
  // when privilege is below the variable's, or for an invalid type.
  bool SetFromText(const char* name, const char* text, int privilege);

  // The variables in name order: First, then Next until null. Next goes on after the last
  // variable given, so variables may be added or removed during the walk.
  KaVar* First();
  KaVar* Next();

  int Count() const { return static_cast<int>(m_vars.size()); }

 private:
  struct NameLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
  };
  using Map = std::map<const char*, KaVar*, NameLess>;

  KaVar* Given(Map::iterator it);

  Map m_vars;            // keys are the variables' own names
  std::string m_walked;  // the name First or Next gave last
};

// The engine variable "opening_files": reading archives that the file system has open (defined and
// counted with Add by the file system, ka_file.cpp). Integer, initial value 0, no range, privilege 9.
extern KaStaticVar g_varOpeningFiles;

}  // namespace ka_base
