/*
 * Keeps the global registry of class records and builds their derived tables on demand. Static
 * constructors only link records into one name-sorted list. InitAll then walks that list, and Init
 * runs parent before child, so each class can copy or share its parent's finished handler array,
 * variable map and variable list. Numbering follows once the tree is complete and gives each
 * subtree a contiguous range, which turns the ancestry test into a range check. ShutdownAll
 * returns every record to its linked-only state, so the cycle can start again. Store and Load use
 * only the registry, not the built tables.
 */
#include "ka_class_type.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ka_archive.h"
#include "ka_assert.h"
#include "ka_base.h"
#include "ka_event.h"
#include "ka_log.h"
#include "ka_object.h"
#include "ka_table.h"
#include "ka_time.h"

namespace ka_base {

// What InitAll builds for one class besides its handler array.
struct KaClassTables {
  // Definitions made from the external variable table; the vector is filled once and not grown
  // afterwards, so the map and the lists keep pointers into it.
  std::vector<KaVarDef> externDefs;
  // Already rounded up to a multiple of 8, so it can exceed the sum of the value sizes.
  int32_t ownStorage = 0;
  // Name -> definition, for the class and all its ancestors.
  std::map<std::string, const KaVarDef*, std::less<>> varMap;
  // The variable list: the class's own, or the parent's when the class defines nothing itself.
  std::vector<const KaVarDef*> ownList;
  // May point into an ancestor's ownList, so that list must not change once a descendant has been
  // initialised.
  const std::vector<const KaVarDef*>* list = &ownList;
  int32_t totalStorage = 0;
};

namespace {

// Bounds the stack buffer in Load.
constexpr int kMaxLoadedName = 63;
// As the first word of a stored reference it announces a name with a 16-bit length, so no class
// can use it as its id.
constexpr uint16_t kReservedId = 0xFFFF;

// Constant-initialised: records of every unit join during static initialisation.
constinit KaClassType* s_first = nullptr;
constinit bool s_initialised = false;
constinit KaClassType* s_firstRoot = nullptr;
constinit KaClassType* s_lastRoot = nullptr;
// The classes by the numbers InitAll gives them.
std::vector<KaClassType*>* s_byIndex = nullptr;

// Indexed by the numeric value of KaVarKind, so the order here must match the enum.
const char* const kKindNames[kKaVarKindCount] = {"None",  "Bool",   "Char",      "Short",     "Int",
                                                 "Long",  "Byte",   "Word",      "Dword",     "Uint64",
                                                 "Float", "String", "ObjectRef", "ObjectPtr", "Struct"};

// Storage alignment of a kind inside the extension record, so that every value there can be read
// through a pointer of its type.
int32_t KindAlignment(KaVarKind kind) {
  // Plain kinds align to their own size, for example 2 for Short and 8 for Uint64. Kinds without
  // storage get 1, because AlignUp divides by the result.
  switch (kind) {
    case KaVarKind::String:
      return alignof(KaStr);
    case KaVarKind::ObjectPtr:
      return alignof(KaObject*);
    default: {
      int32_t size = kaVarKindSize(kind);
      return size == 0 ? 1 : (size > 8 ? 8 : size);
    }
  }
}

// Integer division drops the remainder: AlignUp(5, 4) is 8 / 4 * 4 = 8, and an aligned 8 stays 11
// / 4 * 4 = 8. The alignment must not be 0.
int32_t AlignUp(int32_t value, int32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// atoi: the decimal value clamped to the int range.
int32_t TextToInt32(const char* text) {
  // Parsing in 64 bits leaves room to see an int overflow. strtoll itself saturates on longer
  // numbers, so those also end at the nearer int limit.
  long long value = strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(value);
}

// The type T decides how many bytes are written, so callers cast to the exact width of the kind.
// Copying bytes puts no alignment demand on the target.
template <class T>
void StoreValue(void* value, T stored) {
  memcpy(value, &stored, sizeof stored);
}

// A partial read counts as failure, which is how a cut stream shows up in Load.
bool ReadBytes(KaArchive& ar, void* buffer, int32_t length) { return ar.Serialize(buffer, length) == length; }

// Low byte first, whatever the host's byte order: bytes 0x34 0x12 give 0x1234. The word is left
// untouched on failure.
bool ReadWord(KaArchive& ar, uint16_t& word) {
  uint8_t bytes[2];
  if (!ReadBytes(ar, bytes, 2)) return false;
  word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

}  // namespace

// The range check matters because a kind cast from a raw number may lie outside the enum's named
// values.
const char* kaVarKindName(KaVarKind kind) {
  int index = static_cast<int>(kind);
  return index >= 0 && index < kKaVarKindCount ? kKindNames[index] : nullptr;
}

bool kaVarKindFromName(const char* text, KaVarKind& kind) {
  if (text == nullptr) return false;
  for (int i = 0; i < kKaVarKindCount; ++i) {
    if (kaStrICmp(text, kKindNames[i]) == 0) {
      kind = static_cast<KaVarKind>(i);
      return true;
    }
  }
  return false;
}

// Init lays out extension storage with these sizes, so a new stored kind needs a case here as well
// as a name in kKindNames.
int32_t kaVarKindSize(KaVarKind kind) {
  switch (kind) {
    case KaVarKind::Bool:
    case KaVarKind::Char:
    case KaVarKind::Byte:
      return 1;
    case KaVarKind::Short:
    case KaVarKind::Word:
      return 2;
    case KaVarKind::Int:
    case KaVarKind::Long:
    case KaVarKind::Dword:
    case KaVarKind::Float:
      return 4;
    case KaVarKind::Uint64:
      return 8;
    case KaVarKind::String:
      return static_cast<int32_t>(sizeof(KaStr));
    case KaVarKind::ObjectPtr:
      return static_cast<int32_t>(sizeof(KaObject*));
    default:
      return 0;
  }
}

void SetVarFromText(const char* text, void* value, KaVarKind kind) {
  if (text == nullptr) text = "";
  switch (kind) {
    case KaVarKind::Bool:
      // Any number other than 1 is false, so "2" and "-1" both store 0, and so does the word
      // "true", which has no digits.
      StoreValue<uint8_t>(value, TextToInt32(text) == 1 ? 1 : 0);
      break;
    case KaVarKind::Char:
    case KaVarKind::Byte:
      // Keeps the value modulo 256: "300" stores 44 and "-1" stores 255.
      StoreValue(value, static_cast<uint8_t>(TextToInt32(text)));
      break;
    case KaVarKind::Short:
    case KaVarKind::Word:
      StoreValue(value, static_cast<uint16_t>(TextToInt32(text)));
      break;
    case KaVarKind::Int:
    case KaVarKind::Long:
    case KaVarKind::Dword:
      // Dword shares the signed clamp, so "4000000000" stores 2147483647.
      StoreValue(value, TextToInt32(text));
      break;
    case KaVarKind::Uint64:
      StoreValue(value, static_cast<int64_t>(strtoll(text, nullptr, 10)));
      break;
    case KaVarKind::Float: {
      double decimal = strtod(text, nullptr);
      // A value beyond the float range becomes infinite rather than undefined.
      float single = std::fabs(decimal) > 3.4028234663852886e38
                         ? static_cast<float>(std::copysign(HUGE_VAL, decimal))
                         : static_cast<float>(decimal);
      StoreValue(value, single);
      break;
    }
    // Unlike the byte copies above, this assigns to an existing object, so value must point to a
    // constructed KaStr.
    case KaVarKind::String:
      *static_cast<KaStr*>(value) = text;
      break;
    default:
      break;
  }
}

// The parent is only stored, not read, because its own constructor may not have run yet during
// static initialisation.
KaClassType::KaClassType(const char* name, uint16_t classId, uint16_t secondWord, int32_t objectSize,
                         KaObjectFactory factory, KaClassType* parent, const KaEventHandlerEntry* handlers,
                         const KaVarDef* vars)
    : m_name(name),
      m_objectSize(objectSize),
      m_classId(classId),
      m_secondWord(secondWord),
      m_factory(factory),
      m_parent(parent),
      m_handlerTable(handlers),
      m_varTable(vars) {
  Link();
}

KaClassType::~KaClassType() {
  Release();
  Unlink();
}

// Walks the links rather than the records, so inserting at the head needs no special case. The
// loop stops at the first greater name or at the end, and the record goes in there.
void KaClassType::Link() {
  KaClassType** link = &s_first;
  for (; *link != nullptr; link = &(*link)->m_next) {
    int order = kaStrCmp((*link)->m_name, m_name);
    if (order > 0) break;
    if (order == 0) {
      // Two classes of one name: a programming error that must not reach a run.
      kaDebugBreak();
      return;
    }
  }
  // The name walk may have stopped early, so the id is checked against the whole list. This record
  // is not linked yet and cannot find itself.
  if (m_classId != 0 && FindById(m_classId) != nullptr) {
    kaDebugBreak();
    return;
  }
  m_next = *link;
  *link = this;
}

// Matches by address, so a record that Link turned away is not found and the list stays as it is.
void KaClassType::Unlink() {
  for (KaClassType** link = &s_first; *link != nullptr; link = &(*link)->m_next) {
    if (*link == this) {
      *link = m_next;
      return;
    }
  }
}

KaClassType* KaClassType::Find(const char* name) {
  if (name == nullptr) return nullptr;
  for (KaClassType* type = s_first; type != nullptr; type = type->m_next) {
    if (kaStrCmp(type->m_name, name) == 0) return type;
  }
  return nullptr;
}

KaClassType* KaClassType::FindById(uint16_t classId) {
  // Zero means "no id" and may be shared by many records, so it must not match the first of them.
  if (classId == 0) return nullptr;
  for (KaClassType* type = s_first; type != nullptr; type = type->m_next) {
    if (type->m_classId == classId) return type;
  }
  return nullptr;
}

KaClassType* KaClassType::First() { return s_first; }

KaObject* KaClassType::CreateObject() {
  if (m_factory == nullptr) {
    KaLog::Error(kaGetBaseLog(), "KaClassType: Trying to create object which is not KA_OBJECT_DECLARE: %s.\n",
                 m_name);
    return nullptr;
  }
  return m_factory();
}

// The first word selects the form that Load reads: a non-zero id, or 0 followed by the name. The
// two must change together.
void KaClassType::Store(KaArchive& ar) const {
  KA_ASSERT(ar.IsStoring());
  // Load would take this id for the marker of the long-name form and read the repeated id as a
  // length.
  if (m_classId == kReservedId) kaAssertReport("m_wClassTypeID!=0xFFFF", __FILE__, __LINE__);
  if (m_classId != 0) {
    ar.PutWord(m_classId);
    ar.PutWord(m_classId);
    return;
  }
  size_t length = strlen(m_name);
  // The length travels in one byte.
  KA_ASSERT(length <= 255);
  ar.PutWord(0);
  ar.PutByte(static_cast<uint8_t>(length));
  ar.Serialize(const_cast<char*>(m_name), static_cast<int32_t>(length));
}

KaClassType* KaClassType::Load(KaArchive& ar) {
  KA_ASSERT(ar.IsLoading());
  uint16_t first;
  if (!ReadWord(ar, first)) return nullptr;
  uint16_t length;
  if (first == 0) {
    uint8_t shortLength;
    if (!ReadBytes(ar, &shortLength, 1)) return nullptr;
    length = shortLength;
  } else if (first == kReservedId) {
    if (!ReadWord(ar, length)) return nullptr;
  } else {
    // The repeated id is read to leave the archive just behind the reference; the lookup uses the
    // first one.
    uint16_t again;
    if (!ReadWord(ar, again)) return nullptr;
    return FindById(first);
  }
  // Must come before the name is read: the long form can announce up to 65535 bytes, while the
  // buffer holds 63 and the terminator. The name's bytes stay unread in the archive.
  if (length > kMaxLoadedName) return nullptr;
  char name[kMaxLoadedName + 1];
  if (!ReadBytes(ar, name, length)) return nullptr;
  name[length] = '\0';
  return Find(name);
}

void KaClassType::InitAll(KaIni* /*config: no class of this system reads settings of its own*/,
                          KaTable* externVars) {
  if (s_initialised) {
    KaLog::Warn(kaGetBaseLog(), "...Already init\n");
    return;
  }
  int classCount = 0;
  for (KaClassType* type = s_first; type != nullptr; type = type->m_next) {
    type->Init(externVars);
    ++classCount;
  }
  // Numbering has to wait until every class is in the tree, since a class added later would fall
  // outside its ancestors' ranges.
  int listed = 0;
  for (KaClassType* root = s_firstRoot; root != nullptr; root = root->m_nextSibling)
    listed = root->Number(listed);
  // Every registered class must hang in the tree under a registered root.
  if (listed != classCount) kaAssertReport("iListClassCnt==iClassCnt", __FILE__, __LINE__);
  s_byIndex = new std::vector<KaClassType*>(classCount);
  for (KaClassType* type = s_first; type != nullptr; type = type->m_next) (*s_byIndex)[type->m_index] = type;
  s_initialised = true;
}

void KaClassType::ShutdownAll() {
  for (KaClassType* type = s_first; type != nullptr; type = type->m_next) type->Release();
  s_firstRoot = nullptr;
  s_lastRoot = nullptr;
  delete s_byIndex;
  s_byIndex = nullptr;
  s_initialised = false;
}

bool KaClassType::IsInitialised() { return s_initialised; }

KaClassType* KaClassType::FromIndex(int index) {
  if (s_byIndex == nullptr || index < 0 || index >= static_cast<int>(s_byIndex->size())) return nullptr;
  return (*s_byIndex)[index];
}

// A subtree's numbers are contiguous, so two comparisons replace a walk up the parents. The check
// on base's index is needed because unnumbered classes all hold -1 and would otherwise count as
// kinds of each other.
bool KaClassType::IsKindOf(const KaClassType* base) const {
  return base != nullptr && base->m_index >= 0 && m_index >= base->m_index && m_index <= base->m_lastIndex;
}

// Numbers the subtree in pre-order and returns the next free number. A root with two children, the
// first having one child itself, gets 0..3; the first child gets 1..2, its child 2..2 and the
// second child 3..3.
int KaClassType::Number(int next) {
  m_index = next++;
  for (KaClassType* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
    next = child->Number(next);
  m_lastIndex = next - 1;
  return next;
}

// A class can be reached both from the list and through a descendant; the flag makes the second
// arrival do nothing. The parent must finish first because everything below builds on its tables.
void KaClassType::Init(KaTable* externVars) {
  if (m_initialised) return;
  if (m_parent != nullptr) m_parent->Init(externVars);
  m_initialised = true;

  // The class tree.
  KaClassType*& first = m_parent != nullptr ? m_parent->m_firstChild : s_firstRoot;
  // Both references name either the parent's child list or the list of roots, so one append serves
  // both and keeps siblings in the order they were initialised.
  KaClassType*& last = m_parent != nullptr ? m_parent->m_lastChild : s_lastRoot;
  if (last != nullptr) {
    last->m_nextSibling = this;
  } else {
    first = this;
  }
  last = this;
  for (KaClassType* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->m_parent)
    ++ancestor->m_descendantCount;

  // Handlers: the most derived handler of each event wins.
  if (m_handlerTable == nullptr || m_handlerTable[0].def == nullptr) {
    // Without handlers of its own the class borrows the parent's array, and the cleared ownership
    // flag keeps Release from deleting it twice.
    m_handlers = m_parent != nullptr ? m_parent->m_handlers : nullptr;
    m_handlerCount = m_parent != nullptr ? m_parent->m_handlerCount : 0;
    m_ownsHandlers = false;
  } else {
    int defCount = KaEvent::GetDefCount();
    // The empty parentheses set every slot to null, which the fill below relies on to tell free
    // slots from taken ones.
    m_handlers = new KaObjectEventHandler[defCount]();
    m_handlerCount = defCount;
    m_ownsHandlers = true;
    // Goes from this class up to the root and fills only empty slots, so a derived handler is in
    // place before an ancestor's is considered. Within one table the first entry for an event
    // wins.
    for (const KaClassType* type = this; type != nullptr; type = type->m_parent) {
      for (const KaEventHandlerEntry* entry = type->m_handlerTable; entry != nullptr && entry->def != nullptr;
           ++entry) {
        int id = entry->def->GetId();
        KA_ASSERT(id >= 0 && id < defCount);
        if (m_handlers[id] == nullptr) m_handlers[id] = entry->handler;
      }
    }
  }

  // Variables: the parent's map, this class's static definitions, then its external ones.
  m_tables = new KaClassTables();
  const KaClassTables* parentTables = m_parent != nullptr ? m_parent->m_tables : nullptr;
  // The map is copied, so overriding an inherited name below leaves the parent's own lookup
  // unchanged.
  if (parentTables != nullptr) m_tables->varMap = parentTables->varMap;
  std::vector<const KaVarDef*> statics;
  for (const KaVarDef* def = m_varTable; def != nullptr && !def->IsEnd(); ++def) {
    statics.push_back(def);
    m_tables->varMap.insert_or_assign(std::string(def->name.c_str()), def);
  }

  int32_t parentStorage = parentTables != nullptr ? parentTables->totalStorage : 0;
  int32_t storage = 0;
  int rowCount = externVars != nullptr ? externVars->GetRowCount() : 0;
  // Pointers to the elements are taken while the vector is still being filled. Reserving one place
  // per table row rules out a reallocation that would leave them dangling.
  m_tables->externDefs.reserve(rowCount);
  for (int row = 1; row < rowCount; ++row) {
    const char* className = externVars->GetCell(row, 0);
    const char* varName = externVars->GetCell(row, 1);
    const char* kindName = externVars->GetCell(row, 2);
    if (className == nullptr || kaStrCmp(className, m_name) != 0) continue;
    if (varName == nullptr || *varName == '\0' || kindName == nullptr || *kindName == '\0') continue;
    // The map already holds inherited and static names, so an external row can add a variable but
    // not replace one.
    if (m_tables->varMap.find(varName) != m_tables->varMap.end()) continue;
    KaVarKind kind;
    if (!kaVarKindFromName(kindName, kind) || kind == KaVarKind::ObjectRef || kind == KaVarKind::Struct)
      continue;
    bool hasSecond = false;
    kaTextToBool(externVars->GetCell(row, 4), hasSecond);
    uint8_t flags = 0;
    // Column 5 + n sets bit n, so true cells in columns 5 and 7 give 1 | 4 = 5.
    for (int bit = 0; bit < 8; ++bit) {
      bool set = false;
      if (kaTextToBool(externVars->GetCell(row, 5 + bit), set) && set)
        flags |= static_cast<uint8_t>(1u << bit);
    }
    int32_t size = kaVarKindSize(kind);
    // After a Bool the running size is 1, so an Int goes to offset 4 and the size becomes 8. With
    // a second copy at 8 it becomes 12.
    int32_t offset = AlignUp(storage, KindAlignment(kind));
    KaVarDef& def = m_tables->externDefs.emplace_back();
    def.name = varName;
    def.kind = kind;
    def.defaultValue = externVars->GetCell(row, 3);
    // Offsets count from the start of the whole storage, behind the ancestors' variables.
    def.offset = parentStorage + offset;
    def.secondOffset = hasSecond ? parentStorage + offset + size : 0;
    def.flags = flags;
    def.location = KaVarDef::kInExtension;
    storage = offset + (hasSecond ? 2 * size : size);
    // At once, so that a later row of the same name is skipped like any name already known.
    m_tables->varMap.emplace(std::string(varName), &def);
  }
  // Each class's storage ends aligned, so its children's variables start aligned.
  m_tables->ownStorage = AlignUp(storage, 8);

  // Nothing new here, so the parent's list is shared instead of copied. That list may itself
  // belong to a more distant ancestor.
  if (statics.empty() && m_tables->externDefs.empty() && parentTables != nullptr) {
    m_tables->list = parentTables->list;
    m_tables->totalStorage = parentStorage;
    return;
  }
  std::vector<const KaVarDef*>& list = m_tables->ownList;
  if (parentTables != nullptr) list = *parentTables->list;
  for (const KaVarDef* def : statics) {
    // An overriding definition takes the inherited one's position, so indexes of inherited
    // variables stay the same in derived classes.
    bool replaced = false;
    for (const KaVarDef*& inherited : list) {
      if (!replaced && inherited->name == def->name) {
        inherited = def;
        replaced = true;
      }
    }
    if (!replaced) list.push_back(def);
  }
  // These names were checked against the map when they were read, so they can be appended without
  // looking for duplicates.
  for (const KaVarDef& def : m_tables->externDefs) list.push_back(&def);
  m_tables->totalStorage = parentStorage + m_tables->ownStorage;
}

// Descendants may still point to the array and list freed here, but their own Release does not
// read through those pointers, so ShutdownAll can go in name order. The list link, the parent and
// the static tables are kept for another InitAll.
void KaClassType::Release() {
  if (m_ownsHandlers) delete[] m_handlers;
  m_handlers = nullptr;
  m_handlerCount = 0;
  m_ownsHandlers = false;
  delete m_tables;
  m_tables = nullptr;
  m_index = -1;
  m_lastIndex = -1;
  m_firstChild = nullptr;
  m_lastChild = nullptr;
  m_nextSibling = nullptr;
  m_descendantCount = 0;
  m_initialised = false;
}

KaObjectEventHandler KaClassType::GetHandler(const KaEventDef* def) const {
  if (def == nullptr) return nullptr;
  int id = def->GetId();
  // A refused definition (-1) has no handler; neither has one declared after the array was built.
  if (id < 0 || id >= m_handlerCount) return nullptr;
  return m_handlers[id];
}

const KaVarDef* KaClassType::FindVarDef(const char* name) const {
  if (m_tables == nullptr || name == nullptr) return nullptr;
  // The map's transparent comparison accepts the view directly, so no temporary string is built
  // for a lookup.
  auto found = m_tables->varMap.find(std::string_view(name));
  return found != m_tables->varMap.end() ? found->second : nullptr;
}

int KaClassType::GetVarCount() const {
  return m_tables != nullptr ? static_cast<int>(m_tables->list->size()) : 0;
}

const KaVarDef* KaClassType::GetVar(int index) const {
  // The count is 0 while there are no tables, so this check also keeps the next line from using a
  // null m_tables.
  if (index < 0 || index >= GetVarCount()) return nullptr;
  return (*m_tables->list)[index];
}

int32_t KaClassType::GetOwnStorageSize() const { return m_tables != nullptr ? m_tables->ownStorage : 0; }

// Covers the offsets of all external variables, inherited ones included, because each class's
// offsets begin where its parent's total ends.
int32_t KaClassType::GetStorageSize() const { return m_tables != nullptr ? m_tables->totalStorage : 0; }

}  // namespace ka_base
