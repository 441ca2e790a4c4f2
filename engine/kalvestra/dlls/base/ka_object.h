// KaObject: the root class of every engine object. An object knows its class type (ka_class_type.h),
// finds its typed variables by name, receives object events through its class's handler table and
// can be written to and read from archives by class reference.
//
// Declaring a class: put KA_OBJECT_DECLARE(Class) in the class body and
// KA_OBJECT_IMPLEMENT(Class, Parent, handlers, vars) in its source (handlers and vars are static
// tables or nullptr); an abstract class or one with its own factory uses KA_CLASS_DECLARE and
// KA_CLASS_IMPLEMENT(Class, Parent, factory, handlers, vars). KaObject must be the first base of
// every class that has variables.
//
// Contract:
//  - Objects made with new (and by CreateObject) live in the tracked heap. Destroying an object
//    drops its queued events, removes its broadcast member connections and releases its variables.
//  - The extension record (class type, connection ring, per-object variable map, external variable
//    storage) is made on first use; an object that never needs it carries one null pointer.
//  - An object is used on one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ka_class_type.h"

namespace ka_base {

class KaArchive;
class KaEventDef;
class KaLinkList;
struct KaObjectExt;

// What FindVar answers: the definition, the address of the value, and the address of its second
// copy (null when the variable has none).
struct KaVarRef {
  const KaVarDef* def = nullptr;
  void* value = nullptr;
  void* second = nullptr;
};

class KaObject {
 public:
  KaObject();
  KaObject(const KaObject&) = delete;
  KaObject& operator=(const KaObject&) = delete;

  // The record of the object's class ("KaObject" here; every class answers its own).
  virtual KaClassType* GetClassType();
  // Drops the object's queued events, gives its member connections back to their broadcast,
  // releases its String variables and its extension record.
  virtual ~KaObject();
  // Writes the object's state to ar or reads it back; 0 means failure. KaObject has none: 0.
  virtual int32_t Serialize(KaArchive& ar);
  // Finds a variable of the object's class (or an ancestor), then of the object's own map; false
  // when there is none. A variable in the extension record creates the record when needed.
  virtual bool FindVar(const char* name, KaVarRef& out);

  // Objects live in the tracked heap. A request the heap refuses gives null, not an exception, so
  // that factories answer null when memory runs out.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  // Placement, for objects built in storage someone else owns.
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}

  // Enters a definition of location kInObject into the object's own variable map (kept, not
  // owned: it must outlive the object). False when the object already has a variable of that name
  // or the definition does not lie in the object.
  bool AddVar(const KaVarDef* def);

  // Posts an object event: the class handler of def is called on this object when the event is
  // serviced, delayMs milliseconds after the base clock of now, with count KaArg arguments (see
  // ka_event.h). False, and nothing is queued, when the event system is not started, the class
  // has no handler for def or the event pool is empty.
  bool PostEvent(const KaEventDef* def, uint32_t delayMs, int count, ...);

  // "remove": posts "<immediateremove>" to the object, so that it is deleted at the next service
  // of due events and not inside the current one. "<immediateremove>": deletes the object, which
  // must have been made with new.
  void OnRemove(const uintptr_t* args);
  void OnImmediateRemove(const uintptr_t* args);

  // Objects constructed and not yet destroyed, in the whole process.
  static int GetLiveCount();

  // The ring of the object's broadcast member connections, made with the extension record; null
  // when no memory is left for the record. Not to be called from a constructor (the record takes
  // the class type of the finished object).
  KaLinkList* ConnectionRing();

  static KaClassType s_classType;

 private:
  KaObjectExt* Extension();

  KaObjectExt* m_ext = nullptr;
};

// Reads an object from an archive in read mode: the class reference first when type is null
// (none: a warning and null), then a new object of the class whose Serialize must not answer 0
// (else it is deleted, a warning is logged and the answer is null). Warnings go to the "Base"
// logger at priority 4.
KaObject* kaReadObject(KaArchive& ar, KaClassType* type);
// Writes an object to an archive in write mode, its class reference first when writeClass is set;
// false (with a warning) when its Serialize answers 0.
bool kaWriteObject(KaArchive& ar, KaObject* object, bool writeClass);

}  // namespace ka_base

// In the class body: the class's record and GetClassType.
#define KA_CLASS_DECLARE(Class)              \
 public:                                     \
  static ::ka_base::KaClassType s_classType; \
  ::ka_base::KaClassType* GetClassType() override { return &s_classType; }

// In the class body of a class that objects are made of: also its factory CreateInstance.
#define KA_OBJECT_DECLARE(Class) \
  KA_CLASS_DECLARE(Class)        \
  static ::ka_base::KaObject* CreateInstance();

// In the source: registers the class with the given factory (may be null), handler table and
// variable table (either may be nullptr).
#define KA_CLASS_IMPLEMENT(Class, Parent, factory, handlers, vars)                                      \
  ::ka_base::KaClassType Class::s_classType(#Class, 0, 0, static_cast<int32_t>(sizeof(Class)), factory, \
                                            &Parent::s_classType, handlers, vars);

// In the source of a class declared with KA_OBJECT_DECLARE: the factory and the registration.
#define KA_OBJECT_IMPLEMENT(Class, Parent, handlers, vars)             \
  ::ka_base::KaObject* Class::CreateInstance() { return new Class(); } \
  KA_CLASS_IMPLEMENT(Class, Parent, &Class::CreateInstance, handlers, vars)
