// KaClassType: the class-type record of the object model. Every class derived from KaObject
// registers one record with a static object, so that objects can be created by class name, carry
// typed variables that are set from text, receive events through per-class handler tables and be
// written to and read from archives by class reference.
//
// Contract:
//  - Records are made during static initialisation (a class may register before its parent: the
//    parent is only named by address until InitAll) and live until the process ends. They join one
//    global list kept sorted by name in ascending byte order. A name, or a non-zero class id, that
//    is already registered is a programming error that stops the program.
//  - The tables of a record (handler array, variable map and list, external variables) exist from
//    InitAll to ShutdownAll. Lookups before InitAll find no handlers and no variables.
//  - Registration, InitAll and ShutdownAll run on the base's thread; nothing is locked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ka_str.h"

namespace ka_base {

class KaArchive;
class KaEventDef;
class KaIni;
class KaObject;
class KaTable;
struct KaClassTables;

// The kinds of typed variables, numbered as configuration tables and archives know them.
enum class KaVarKind : int32_t {
  None = 0,
  Bool = 1,
  Char = 2,
  Short = 3,
  Int = 4,
  Long = 5,
  Byte = 6,
  Word = 7,
  Dword = 8,
  Uint64 = 9,
  Float = 10,
  String = 11,     // a KaStr
  ObjectRef = 12,  // not stored
  ObjectPtr = 13,  // a KaObject*
  Struct = 14,     // not stored
};
constexpr int kKaVarKindCount = 15;

// The name of a kind as tables write it ("None" ... "Struct"); null outside 0..14.
const char* kaVarKindName(KaVarKind kind);
// The kind whose name equals text without regard to case; false (kind untouched) for any other.
bool kaVarKindFromName(const char* text, KaVarKind& kind);
// Bytes a value of the kind takes: 0 for None, ObjectRef and Struct, which have no storage.
int32_t kaVarKindSize(KaVarKind kind);

// Sets the value at value from text, by kind, with the C run-time's decimal conversions (leading
// blanks, an optional sign, digits up to the first other character; 0 when there are none):
// Bool is true exactly for the value 1; Char and Byte keep the low 8 bits, Short and Word the low
// 16; Int, Long and Dword take the 32-bit value (clamped to the int range first, as atoi does);
// Uint64 the 64-bit value; Float the decimal value; String copies the text into the KaStr at
// value. None, ObjectRef, ObjectPtr and Struct are not set from text. A null text reads as "".
void SetVarFromText(const char* text, void* value, KaVarKind kind);

// A variable definition: a named, typed value of an object.
struct KaVarDef {
  // Where the value lives: in the object itself at offset (static definitions), or in the
  // object's extension record at offset (external variables from the configuration table).
  static constexpr int32_t kInObject = 1;
  static constexpr int32_t kInExtension = 2;

  // A definition named "#none" of kind None with every flag cleared: the end of a static table.
  KaVarDef() = default;
  // A variable of the object itself; offset is its position from the object's address (see
  // kaMemberOffset). secondOffset, when not 0, is the position of a second copy of the value.
  KaVarDef(const char* name, KaVarKind kind, const char* defaultValue, int32_t offset,
           int32_t secondOffset = 0, uint8_t flags = 0)
      : name(name),
        kind(kind),
        defaultValue(defaultValue),
        offset(offset),
        secondOffset(secondOffset),
        flags(flags),
        location(kInObject) {}

  // True for the "#none" entry that ends a static table.
  bool IsEnd() const { return kind == KaVarKind::None && kaStrCmp(name.c_str(), "#none") == 0; }

  KaStr name = "#none";
  KaVarKind kind = KaVarKind::None;
  KaStr defaultValue;
  int32_t offset = 0;
  int32_t secondOffset = 0;  // 0: no second copy
  uint8_t flags = 0;         // eight bits for the variable's users
  int32_t location = kInObject;
};

// The offset of a data member from the start of its class, for static variable definitions of
// classes with virtual functions (where offsetof is not defined). Under the Itanium C++ ABI, which
// this build targets, a pointer to data member holds exactly that offset. The class must have
// KaObject as its first base, so that the offset also counts from the KaObject's address.
template <class C, class M>
int32_t kaMemberOffset(M C::*member) {
  static_assert(sizeof(member) == sizeof(ptrdiff_t), "a data member pointer is one offset word");
  ptrdiff_t offset;
  std::memcpy(&offset, &member, sizeof offset);
  return static_cast<int32_t>(offset);
}

// Creates an object of a class; null when it cannot (no memory, or an abstract class).
using KaObjectFactory = KaObject* (*)();
// A class's handler of an object event: called on the target with the event's delivered words
// (see ka_event.h; as many are meaningful as the event has arguments).
using KaObjectEventHandler = void (KaObject::*)(const uintptr_t* args);

// One entry of a class's static handler table; the table ends with an entry of null definition.
struct KaEventHandlerEntry {
  const KaEventDef* def;
  KaObjectEventHandler handler;
};

// Turns a handler of a class derived from KaObject into a table entry's handler.
template <class C>
constexpr KaObjectEventHandler kaObjectHandler(void (C::*handler)(const uintptr_t*)) {
  static_assert(std::is_base_of_v<KaObject, C>, "handlers belong to classes derived from KaObject");
  return static_cast<KaObjectEventHandler>(handler);
}

class KaClassType {
 public:
  // Fills the record and links it into the global list. name must live as long as the record.
  // classId: 0 for the classes of this system; 0xFFFF is reserved. secondWord: 0, carried only.
  // factory may be null (CreateObject then refuses); parent is null for the root class. handlers
  // and vars are static tables (null: none), read by InitAll.
  KaClassType(const char* name, uint16_t classId, uint16_t secondWord, int32_t objectSize,
              KaObjectFactory factory, KaClassType* parent, const KaEventHandlerEntry* handlers,
              const KaVarDef* vars);
  // Leaves the global list (and releases the record's tables when it still has them).
  ~KaClassType();

  KaClassType(const KaClassType&) = delete;
  KaClassType& operator=(const KaClassType&) = delete;

  // The record of exactly that name (case-sensitive), or null.
  static KaClassType* Find(const char* name);
  // The record of a non-zero class id, or null.
  static KaClassType* FindById(uint16_t classId);
  // The global list, sorted by name: the first record and each record's successor.
  static KaClassType* First();
  KaClassType* Next() const { return m_next; }

  // A new object from the factory; null (and an error line on the "Base" logger for a class that
  // has no factory) when there is none.
  KaObject* CreateObject();

  // Writes the class reference to an archive in write mode: a non-zero id as u16 id twice, id 0 as
  // u16 0, u8 name length and the name's bytes. Asserts "ar.IsStoring()" and that the id is not
  // 0xFFFF.
  void Store(KaArchive& ar) const;
  // Reads a class reference (also the form u16 0xFFFF, u16 length, name) from an archive in read
  // mode; null for a name longer than 63 bytes, an unknown name or id, or a cut stream. Asserts
  // "ar.IsLoading()".
  static KaClassType* Load(KaArchive& ar);

  // Builds the tables of every class: handler arrays, variable maps and lists, the external
  // variables of externVars (rows: class, variable, kind, default, second copy, flags 0-7; the
  // first row is a header; null: none), the numbering of the class tree and the id map. config
  // is handed over for classes that read their own settings; no class of this system does. A
  // second call before ShutdownAll only logs a warning.
  static void InitAll(KaIni* config, KaTable* externVars);
  // Releases what InitAll built; InitAll may run again afterwards.
  static void ShutdownAll();
  // Whether InitAll has run (and ShutdownAll not since).
  static bool IsInitialised();
  // The class of a number given by InitAll, or null.
  static KaClassType* FromIndex(int index);

  const char* GetName() const { return m_name; }
  int32_t GetObjectSize() const { return m_objectSize; }
  uint16_t GetClassId() const { return m_classId; }
  uint16_t GetSecondWord() const { return m_secondWord; }
  KaClassType* GetParent() const { return m_parent; }
  // The numbering of InitAll: a class's subtree holds the numbers GetIndex() .. GetLastIndex().
  int GetIndex() const { return m_index; }
  int GetLastIndex() const { return m_lastIndex; }
  int GetDescendantCount() const { return m_descendantCount; }
  // The first child and the next sibling in the class tree (after InitAll).
  KaClassType* FirstChild() const { return m_firstChild; }
  KaClassType* NextSibling() const { return m_nextSibling; }
  // Whether this class is base or derives from it (after InitAll).
  bool IsKindOf(const KaClassType* base) const;

  // The handler of def for objects of this class (the most derived one), or null.
  KaObjectEventHandler GetHandler(const KaEventDef* def) const;

  // The definition of a variable of the class or an ancestor, or null.
  const KaVarDef* FindVarDef(const char* name) const;
  // The variable list: every definition of the class, ancestors' first, external ones with their
  // offsets into the whole extension storage.
  int GetVarCount() const;
  const KaVarDef* GetVar(int index) const;
  // Bytes of external variable storage of this class alone, and with its ancestors.
  int32_t GetOwnStorageSize() const;
  int32_t GetStorageSize() const;

 private:
  friend struct KaClassTables;

  void Link();
  void Unlink();
  void Init(KaTable* externVars);
  void Release();
  int Number(int next);

  const char* m_name;
  int32_t m_objectSize;
  uint16_t m_classId;
  uint16_t m_secondWord;
  KaObjectFactory m_factory;
  KaClassType* m_parent;
  KaClassType* m_next = nullptr;
  int m_index = -1;
  int m_lastIndex = -1;
  KaClassType* m_firstChild = nullptr;
  KaClassType* m_lastChild = nullptr;
  KaClassType* m_nextSibling = nullptr;
  int m_descendantCount = 0;
  const KaEventHandlerEntry* m_handlerTable;
  // One handler per event id (m_handlerCount: the definition count when it was built).
  KaObjectEventHandler* m_handlers = nullptr;
  int m_handlerCount = 0;
  bool m_ownsHandlers = false;
  const KaVarDef* m_varTable;
  // Everything else InitAll builds (external definitions, variable map and list, totals).
  KaClassTables* m_tables = nullptr;
  bool m_initialised = false;
};

}  // namespace ka_base
