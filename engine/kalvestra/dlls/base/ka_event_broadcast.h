// The event broadcast: delivers events (ka_event.h) to every party connected to them: free
// functions, member functions of objects and script callbacks. The base holds the one broadcaster
// (KaEventBroadcastImp) and hands it out through KaBase::GetEventBroadcast.
//
// Parties connect per event and get a connection id back (ids start at 1 and are never reused
// within one broadcaster's life) with which they disconnect. Member connections are also kept in
// the object's connection ring, so destroying the object removes them. An event is sent (delivered
// at once) or posted (queued with a delay and delivered by the event service of the base's tick).
//
// Delivery order: the function and member listeners of an event in connection order, then its
// script connections in connection order. A listener may connect, disconnect (itself or any other
// connection) and send or dispatch again while it is being called: a connection removed during a
// delivery is not called any more, one added is called in the same delivery when its turn comes.
//
// Contract:
//  - Init after every definition exists (the chains are sized by the definition count), Shutdown
//    before destruction (the destructor asserts that Shutdown ran).
//  - Connecting, sending, posting and dispatching happen on the thread that ticks the base;
//    nothing is locked.
#pragma once
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ka_block_pool.h"
#include "ka_event.h"
#include "ka_link_list.h"

namespace ka_base {

class KaEventBroadcast;
class KaEventDef;
class KaObject;

// A function listener: gets the event's eight delivered words (see ka_event.h).
using KaEventFunction = void (*)(const uintptr_t* args);
// A member listener, called on the connected object.
using KaEventMember = void (KaObject::*)(const uintptr_t* args);

// Turns a member function of a class derived from KaObject into a member listener.
template <class C>
constexpr KaEventMember kaEventMember(void (C::*member)(const uintptr_t*)) {
  static_assert(std::is_base_of_v<KaObject, C>, "member listeners belong to classes derived from KaObject");
  return static_cast<KaEventMember>(member);
}

// The side of the script host that receives events. args holds argCount addresses: for the letters
// b, c, w, d, i and f the address of the delivered word (its value in the word's low-order bytes:
// read it with memcpy of the letter's size), for every other letter the delivered word itself,
// which already is an address (the text, the value in the argument block, the packet, the object,
// the pointer).
class KaScriptEventCallback {
 public:
  virtual void OnScriptEvent(int argCount, const char* format, void* const* args, uintptr_t user1,
                             uintptr_t user2) = 0;

 protected:
  ~KaScriptEventCallback() = default;
};

// A function or member connection: kept in its event's chain and, for a member, in the object's
// connection ring. Objects hand theirs back with FreeConnection when they die.
struct KaListenerConnection {
  int32_t id = 0;  // 0 once disconnected
  KaObject* object = nullptr;
  KaEventFunction function = nullptr;
  KaEventMember member = nullptr;
  KaEventBroadcast* owner = nullptr;
  KaLinkList chainNode;
  KaLinkList objectNode;
};

// A script connection, kept in its event's script chain.
struct KaScriptConnection {
  int32_t id = 0;  // 0 once disconnected
  KaScriptEventCallback* callback = nullptr;
  uintptr_t user1 = 0;
  uintptr_t user2 = 0;
  KaLinkList chainNode;
};

class KaEventBroadcast {
 public:
  virtual ~KaEventBroadcast() = default;

  // Creates one listener chain and one script chain per event definition.
  virtual void Init() = 0;
  // Frees the chains and the connection pools; every connection id is invalid afterwards.
  virtual void Shutdown() = 0;
  // The Connect operations answer the new connection's id, or 0 when no memory is left.
  // Connects a member listener of object (making the object's extension record when needed).
  virtual int32_t ConnectMember(const KaEventDef* def, KaObject* object, KaEventMember member) = 0;
  virtual int32_t ConnectFunction(const KaEventDef* def, KaEventFunction function) = 0;
  // Connects a script callback with two values of the script host's own; answers the id.
  virtual int32_t ConnectScript(const KaEventDef* def, KaScriptEventCallback* callback, uintptr_t user1,
                                uintptr_t user2) = 0;
  // Removes a function or member connection / a script connection; false for an id that is not
  // connected (of that kind).
  virtual bool Disconnect(int32_t id) = 0;
  virtual bool DisconnectScript(int32_t id) = 0;
  // Delivers an event with its eight delivered words to every connection of def. True.
  virtual bool Dispatch(const KaEventDef* def, const uintptr_t* args) = 0;
  // Queues an event with count KaArg arguments, to be dispatched delayMs milliseconds after the
  // base clock. True when the event was queued or nobody is connected to it; false when the event
  // system is not started or the event pool is empty (nothing queued).
  virtual bool Post(const KaEventDef* def, uint32_t delayMs, int count, ...) = 0;
  // Delivers an event with count KaArg arguments at once; true when nobody is connected.
  virtual bool Send(const KaEventDef* def, int count, ...) = 0;
  // Takes back a listener connection whose object is dying (already out of its ring).
  virtual void FreeConnection(KaListenerConnection* connection) = 0;
};

// Sends def with no arguments ("EngineTickBegin", "EngineTickEnd").
bool SendEventNoArgs(KaEventBroadcast* broadcast, const KaEventDef* def);
// Sends def with one argument ("VarModified" with the variable as 'p').
bool SendEventWithArg(KaEventBroadcast* broadcast, const KaEventDef* def, KaArg arg);

class KaEventBroadcastImp : public KaEventBroadcast {
 public:
  // Connections taken from the C run-time heap per chunk of the pools.
  static constexpr int kPoolChunk = 100;

  KaEventBroadcastImp() = default;
  // Asserts "m_pChainMap==NULL" and "m_pChainMap2Script==NULL": Shutdown must have run (a failed
  // assertion here ends the program, as nothing can catch it).
  ~KaEventBroadcastImp() override;

  KaEventBroadcastImp(const KaEventBroadcastImp&) = delete;
  KaEventBroadcastImp& operator=(const KaEventBroadcastImp&) = delete;

  void Init() override;
  void Shutdown() override;
  int32_t ConnectMember(const KaEventDef* def, KaObject* object, KaEventMember member) override;
  int32_t ConnectFunction(const KaEventDef* def, KaEventFunction function) override;
  int32_t ConnectScript(const KaEventDef* def, KaScriptEventCallback* callback, uintptr_t user1,
                        uintptr_t user2) override;
  bool Disconnect(int32_t id) override;
  bool DisconnectScript(int32_t id) override;
  bool Dispatch(const KaEventDef* def, const uintptr_t* args) override;
  bool Post(const KaEventDef* def, uint32_t delayMs, int count, ...) override;
  bool Send(const KaEventDef* def, int count, ...) override;
  void FreeConnection(KaListenerConnection* connection) override;

  // Whether any function, member or script connection listens to def.
  bool HasConnections(const KaEventDef* def) const;
  // Connections in use (listener and script).
  int GetConnectionCount() const;

 private:
  int32_t AddListener(const KaEventDef* def, KaObject* object, KaEventFunction function,
                      KaEventMember member);
  KaLinkList& Chain(KaLinkList* chains, const KaEventDef* def) const;
  void RetireListener(KaListenerConnection* connection);
  void RetireScript(KaScriptConnection* connection);
  void Sweep();

  int32_t m_nextId = 1;
  KaBlockPool<KaListenerConnection, kPoolChunk> m_listenerPool;
  std::unordered_map<int32_t, KaListenerConnection*> m_listeners;
  KaBlockPool<KaScriptConnection, kPoolChunk> m_scriptPool;
  std::unordered_map<int32_t, KaScriptConnection*> m_scripts;
  KaLinkList* m_pChainMap = nullptr;
  KaLinkList* m_pChainMap2Script = nullptr;
  int m_chainCount = 0;
  // Dispatches under way (they nest when a listener sends): while one runs, removed connections
  // stay in their chain, marked by id 0, so the walk can go on; the outermost one frees them.
  int m_dispatchDepth = 0;
  std::vector<KaListenerConnection*> m_retiredListeners;
  std::vector<KaScriptConnection*> m_retiredScripts;
};

}  // namespace ka_base
