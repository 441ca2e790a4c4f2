/*
 * Implements the root object's variables, events, removal and archive transfer. FindVar, AddVar
 * and ConnectionRing reach the extension record through Extension, which lays it out from the
 * class tables on the first successful call and keeps it in m_ext; the destructor takes it apart
 * using only what the record holds. Removal travels through the event path: OnRemove queues a
 * second event, whose handler deletes the object. kaReadObject and kaWriteObject put the class
 * reference, when there is one, ahead of the state that Serialize handles.
 */
#include "ka_object.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "ka_archive.h"
#include "ka_assert.h"
#include "ka_base.h"
#include "ka_event.h"
#include "ka_event_broadcast.h"
#include "ka_link_list.h"
#include "ka_log.h"
#include "ka_memory.h"

namespace ka_base {

// The extension record, one heap block: this header, then the external variable storage of the
// object's class (with its ancestors'), then the offsets of the String values in that storage, so
// that the teardown releases them without the class tables (which may be gone by then).
struct KaObjectExt {
  KaLinkList connections;
  // The transparent comparison lets FindVar search with a string_view, without building a
  // std::string for each lookup.
  std::map<std::string, const KaVarDef*, std::less<>> vars;
  uint8_t* storage;
  int32_t storageSize;
  int32_t* stringOffsets;
  int32_t stringCount;
};

namespace {

// Constant initialisation makes the count valid before dynamic initialisers run, so objects
// constructed by static initialisers elsewhere are counted too.
constinit std::atomic<int> s_liveObjects{0};

// The storage starts 16 bytes aligned behind the header; every value in it is aligned to its kind.
constexpr size_t kHeaderSize = (sizeof(KaObjectExt) + 15) / 16 * 16;

const KaEventHandlerEntry kObjectHandlers[] = {
    {&g_evImmediateRemove, &KaObject::OnImmediateRemove},
    {&g_evRemove, &KaObject::OnRemove},
    {nullptr, nullptr},
};

bool IsStringSlot(const KaVarDef* def) {
  return def->location == KaVarDef::kInExtension && def->kind == KaVarKind::String;
}

}  // namespace

KaClassType KaObject::s_classType("KaObject", 0, 0, static_cast<int32_t>(sizeof(KaObject)), nullptr, nullptr,
                                  kObjectHandlers, nullptr);

KaObject::KaObject() { ++s_liveObjects; }

KaObject::~KaObject() {
  KaEvent::DropObjectEvents(this, nullptr);
  if (m_ext != nullptr) {
    KaLinkList& ring = m_ext->connections;
    // Restarts from the ring's head each time, because a freed node can't be stepped from;
    // removing the node first is what shrinks the ring and ends the loop.
    while (!ring.IsAlone()) {
      KaLinkList* node = ring.Next();
      KaListenerConnection* connection = node->Object<KaListenerConnection>();
      node->Remove();
      connection->owner->FreeConnection(connection);
    }
    // These strings were built by placement new, so their destructors must be called by hand, and
    // before KA_FREE, since both the values and their offsets lie in the freed block.
    for (int i = 0; i < m_ext->stringCount; ++i) {
      reinterpret_cast<KaStr*>(m_ext->storage + m_ext->stringOffsets[i])->~KaStr();
    }
    m_ext->~KaObjectExt();
    KA_FREE(m_ext);
  }
  --s_liveObjects;
}

KaClassType* KaObject::GetClassType() { return &s_classType; }

// Since 0 means failure, a class that doesn't override this is refused by both kaReadObject and
// kaWriteObject.
int32_t KaObject::Serialize(KaArchive& /*ar: KaObject has no state*/) { return 0; }

void* KaObject::operator new(size_t size) noexcept {
  // Refuses sizes the 32-bit heap request would truncate. As the operator is noexcept, a new
  // expression checks for null and skips the constructor.
  if (size > UINT32_MAX) return nullptr;
  return kaMemAlloc(static_cast<uint32_t>(size), __FILE__, __LINE__);
}

void KaObject::operator delete(void* p) noexcept { kaMemFree(p, __FILE__, __LINE__); }

KaObjectExt* KaObject::Extension() {
  if (m_ext != nullptr) return m_ext;
  KaClassType* type = GetClassType();
  int32_t storageSize = type->GetStorageSize();
  int32_t stringCount = 0;
  for (int i = 0; i < type->GetVarCount(); ++i) {
    const KaVarDef* def = type->GetVar(i);
    // A String with a second copy needs two offset slots. With a 112-byte header, 40 bytes of
    // storage and one such String, the block takes 112 + 40 + 8 = 160 bytes.
    if (IsStringSlot(def)) stringCount += def->secondOffset != 0 ? 2 : 1;
  }
  size_t bytes = kHeaderSize + storageSize + sizeof(int32_t) * stringCount;
  uint8_t* block = static_cast<uint8_t*>(KA_MALLOC(static_cast<uint32_t>(bytes)));
  if (block == nullptr) return nullptr;
  KaObjectExt* ext = new (block) KaObjectExt();
  ext->storage = block + kHeaderSize;
  ext->storageSize = storageSize;
  ext->stringOffsets = reinterpret_cast<int32_t*>(ext->storage + storageSize);
  ext->stringCount = 0;
  memset(ext->storage, 0, storageSize);
  // Ancestors' variables first: the list is in that order.
  for (int i = 0; i < type->GetVarCount(); ++i) {
    const KaVarDef* def = type->GetVar(i);
    if (def->location != KaVarDef::kInExtension) continue;
    auto initialise = [&](int32_t offset) {
      void* value = ext->storage + offset;
      if (IsStringSlot(def)) {
        new (value) KaStr();
        // Here stringCount is the next free slot; it ends equal to the local count because both
        // passes use the same IsStringSlot test.
        ext->stringOffsets[ext->stringCount++] = offset;
      }
      SetVarFromText(def->defaultValue.c_str(), value, def->kind);
    };
    // The second copy starts as the value does.
    initialise(def->offset);
    if (def->secondOffset != 0) initialise(def->secondOffset);
  }
  // Set only once the record is complete; after a failed allocation m_ext is still null, so a
  // later call tries again.
  m_ext = ext;
  return ext;
}

bool KaObject::FindVar(const char* name, KaVarRef& out) {
  const KaVarDef* def = GetClassType()->FindVarDef(name);
  // Class variables win over the object's own map. The null check on name is needed because a
  // string_view can't be built from a null pointer.
  if (def == nullptr && m_ext != nullptr && name != nullptr) {
    auto found = m_ext->vars.find(std::string_view(name));
    if (found != m_ext->vars.end()) def = found->second;
  }
  if (def == nullptr) return false;
  uint8_t* base = reinterpret_cast<uint8_t*>(this);
  if (def->location == KaVarDef::kInExtension) {
    KaObjectExt* ext = Extension();
    if (ext == nullptr) return false;
    // A record made before the class tables existed has no room for their variables.
    int32_t last = def->secondOffset != 0 ? def->secondOffset : def->offset;
    // storageSize is the size at the time the record was made: with 24 bytes of storage, a 4-byte
    // value at offset 24 would end at 28 and is refused.
    if (last + kaVarKindSize(def->kind) > ext->storageSize) return false;
    base = ext->storage;
  }
  out.def = def;
  out.value = base + def->offset;
  out.second = def->secondOffset != 0 ? base + def->secondOffset : nullptr;
  return true;
}

bool KaObject::AddVar(const KaVarDef* def) {
  if (def == nullptr || def->location != KaVarDef::kInObject) return false;
  if (GetClassType()->FindVarDef(def->name.c_str()) != nullptr) return false;
  KaObjectExt* ext = Extension();
  if (ext == nullptr) return false;
  // The map never replaces an entry, so a second definition of the same name answers false and the
  // first stays.
  return ext->vars.emplace(std::string(def->name.c_str()), def).second;
}

KaLinkList* KaObject::ConnectionRing() {
  KaObjectExt* ext = Extension();
  // The ring's address holds for the object's whole life, as the record is never moved or rebuilt.
  return ext != nullptr ? &ext->connections : nullptr;
}

bool KaObject::PostEvent(const KaEventDef* def, uint32_t delayMs, int count, ...) {
  if (!kaEventIsStarted() || GetClassType()->GetHandler(def) == nullptr) return false;
  va_list args;
  va_start(args, count);
  KaEvent* event = KaEvent::AllocV(def, count, args);
  va_end(args);
  if (event == nullptr) return false;
  event->Post(this, nullptr, delayMs, false);
  return true;
}

void KaObject::OnRemove(const uintptr_t* /*args: none*/) { PostEvent(&g_evImmediateRemove, 0, 0); }

// The object is gone when this returns, so whoever dispatched the handler must not touch it again.
void KaObject::OnImmediateRemove(const uintptr_t* /*args: none*/) { delete this; }

int KaObject::GetLiveCount() { return s_liveObjects; }

KaObject* kaReadObject(KaArchive& ar, KaClassType* type) {
  if (!ar.IsLoading()) kaAssertReport("this->IsLoading()", __FILE__, __LINE__);
  // A null type must be passed exactly when the writer set writeClass; no flag written here tells
  // the two layouts apart.
  if (type == nullptr) {
    type = KaClassType::Load(ar);
    if (type == nullptr) {
      KaLog::Warn(kaGetBaseLog(), "Warning: Cannot call ReadObject.\n");
      return nullptr;
    }
  }
  KaObject* object = type->CreateObject();
  if (object == nullptr) return nullptr;
  if (object->Serialize(ar) == 0) {
    delete object;
    KaLog::Warn(kaGetBaseLog(), "ERROR: 读取Object [%s]失败.\n", type->GetName());
    return nullptr;
  }
  return object;
}

bool kaWriteObject(KaArchive& ar, KaObject* object, bool writeClass) {
  if (!ar.IsStoring()) kaAssertReport("this->IsStoring()", __FILE__, __LINE__);
  KaClassType* type = object->GetClassType();
  if (writeClass) type->Store(ar);
  if (object->Serialize(ar) == 0) {
    KaLog::Warn(kaGetBaseLog(), "ERROR: 写入Object [%s]失败.\n", type->GetName());
    return false;
  }
  return true;
}

}  // namespace ka_base
