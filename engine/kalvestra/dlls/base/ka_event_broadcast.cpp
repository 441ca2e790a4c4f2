#include "ka_event_broadcast.h"

#include <cstdarg>

#include "ka_assert.h"
#include "ka_event.h"
#include "ka_object.h"

namespace ka_base {

namespace {

void AssertStarted() {
  if (!kaEventIsStarted()) kaAssertReport("s_event_bInitialized", __FILE__, __LINE__);
}

// Scalar arguments reach scripts by the address of their word, every other one as the word itself,
// which already is an address.
bool ReachesScriptByAddress(char letter) {
  switch (letter) {
    case 'b':
    case 'c':
    case 'w':
    case 'd':
    case 'i':
    case 'f':
      return true;
    default:
      return false;
  }
}

// Counts the dispatches under way for as long as one runs, also when a listener's assertion
// throws through it.
class DispatchScope {
 public:
  explicit DispatchScope(int& depth) : m_depth(depth) { ++m_depth; }
  ~DispatchScope() { --m_depth; }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;

 private:
  int& m_depth;
};

// Erases an id from a connection map and answers its connection; null when the id is not there.
template <class Connection>
Connection* TakeFromMap(std::unordered_map<int32_t, Connection*>& map, int32_t id) {
  auto found = map.find(id);
  if (found == map.end()) return nullptr;
  Connection* connection = found->second;
  map.erase(found);
  return connection;
}

}  // namespace

bool SendEventNoArgs(KaEventBroadcast* broadcast, const KaEventDef* def) { return broadcast->Send(def, 0); }

bool SendEventWithArg(KaEventBroadcast* broadcast, const KaEventDef* def, KaArg arg) {
  return broadcast->Send(def, 1, arg);
}

KaEventBroadcastImp::~KaEventBroadcastImp() {
  // The assertion texts are kept as the engine has always reported them.
  if (m_pChainMap != nullptr) kaAssertReport("m_pChainMap==NULL", __FILE__, __LINE__);
  if (m_pChainMap2Script != nullptr) kaAssertReport("m_pChainMap2Script==NULL", __FILE__, __LINE__);
}

void KaEventBroadcastImp::Init() {
  KA_ASSERT(m_pChainMap == nullptr);
  m_chainCount = KaEvent::GetDefCount();
  m_pChainMap = new KaLinkList[m_chainCount];
  m_pChainMap2Script = new KaLinkList[m_chainCount];
}

void KaEventBroadcastImp::Shutdown() {
  KA_ASSERT(m_dispatchDepth == 0);
  // Destroying a chain head leaves its members standing alone; clearing the pools then destroys
  // them, which also takes member connections out of the rings of objects still alive.
  delete[] m_pChainMap;
  delete[] m_pChainMap2Script;
  m_pChainMap = nullptr;
  m_pChainMap2Script = nullptr;
  m_chainCount = 0;
  m_listeners.clear();
  m_scripts.clear();
  m_retiredListeners.clear();
  m_retiredScripts.clear();
  m_listenerPool.Clear();
  m_scriptPool.Clear();
}

KaLinkList& KaEventBroadcastImp::Chain(KaLinkList* chains, const KaEventDef* def) const {
  KA_ASSERT(def != nullptr);
  KA_ASSERT(chains != nullptr);
  int id = def->GetId();
  // A refused definition (-1) or one declared after Init has no chain.
  KA_ASSERT(id >= 0 && id < m_chainCount);
  return chains[id];
}

int32_t KaEventBroadcastImp::AddListener(const KaEventDef* def, KaObject* object, KaEventFunction function,
                                         KaEventMember member) {
  KaLinkList& chain = Chain(m_pChainMap, def);
  KaLinkList* ring = object != nullptr ? object->ConnectionRing() : nullptr;
  if (object != nullptr && ring == nullptr) return 0;
  KaListenerConnection* connection = m_listenerPool.Alloc();
  if (connection == nullptr) return 0;
  connection->id = m_nextId++;
  connection->object = object;
  connection->function = function;
  connection->member = member;
  connection->owner = this;
  connection->chainNode.SetObject(connection);
  connection->objectNode.SetObject(connection);
  chain.AddTail(&connection->chainNode);
  if (ring != nullptr) ring->AddTail(&connection->objectNode);
  m_listeners.emplace(connection->id, connection);
  return connection->id;
}

int32_t KaEventBroadcastImp::ConnectMember(const KaEventDef* def, KaObject* object, KaEventMember member) {
  KA_ASSERT(object != nullptr && member != nullptr);
  return AddListener(def, object, nullptr, member);
}

int32_t KaEventBroadcastImp::ConnectFunction(const KaEventDef* def, KaEventFunction function) {
  KA_ASSERT(function != nullptr);
  return AddListener(def, nullptr, function, nullptr);
}

int32_t KaEventBroadcastImp::ConnectScript(const KaEventDef* def, KaScriptEventCallback* callback,
                                           uintptr_t user1, uintptr_t user2) {
  KA_ASSERT(callback != nullptr);
  KaLinkList& chain = Chain(m_pChainMap2Script, def);
  KaScriptConnection* connection = m_scriptPool.Alloc();
  if (connection == nullptr) return 0;
  connection->id = m_nextId++;
  connection->callback = callback;
  connection->user1 = user1;
  connection->user2 = user2;
  connection->chainNode.SetObject(connection);
  chain.AddTail(&connection->chainNode);
  m_scripts.emplace(connection->id, connection);
  return connection->id;
}

bool KaEventBroadcastImp::Disconnect(int32_t id) {
  KaListenerConnection* connection = TakeFromMap(m_listeners, id);
  if (connection == nullptr) return false;
  RetireListener(connection);
  return true;
}

bool KaEventBroadcastImp::DisconnectScript(int32_t id) {
  KaScriptConnection* connection = TakeFromMap(m_scripts, id);
  if (connection == nullptr) return false;
  RetireScript(connection);
  return true;
}

void KaEventBroadcastImp::FreeConnection(KaListenerConnection* connection) {
  m_listeners.erase(connection->id);
  RetireListener(connection);
}

void KaEventBroadcastImp::RetireListener(KaListenerConnection* connection) {
  connection->id = 0;
  connection->object = nullptr;
  connection->objectNode.Remove();
  // While a dispatch walks the chains the node stays linked (and is skipped), so that the walk can
  // step on from it; the outermost dispatch frees it.
  if (m_dispatchDepth > 0) {
    m_retiredListeners.push_back(connection);
    return;
  }
  connection->chainNode.Remove();
  m_listenerPool.Free(connection);
}

void KaEventBroadcastImp::RetireScript(KaScriptConnection* connection) {
  connection->id = 0;
  connection->callback = nullptr;
  if (m_dispatchDepth > 0) {
    m_retiredScripts.push_back(connection);
    return;
  }
  connection->chainNode.Remove();
  m_scriptPool.Free(connection);
}

void KaEventBroadcastImp::Sweep() {
  for (KaListenerConnection* connection : m_retiredListeners) {
    connection->chainNode.Remove();
    m_listenerPool.Free(connection);
  }
  m_retiredListeners.clear();
  for (KaScriptConnection* connection : m_retiredScripts) {
    connection->chainNode.Remove();
    m_scriptPool.Free(connection);
  }
  m_retiredScripts.clear();
}

bool KaEventBroadcastImp::Dispatch(const KaEventDef* def, const uintptr_t* args) {
  KA_ASSERT(def != nullptr);
  AssertStarted();
  {
    DispatchScope scope(m_dispatchDepth);
    // Function and member listeners first, then scripts, each in connection order. Connections
    // removed meanwhile have id 0 and are passed over; the next node is read after each call.
    KaLinkList& chain = Chain(m_pChainMap, def);
    for (KaLinkList* node = chain.Next(); node != &chain; node = node->Next()) {
      KaListenerConnection* connection = node->Object<KaListenerConnection>();
      if (connection->id == 0) continue;
      if (connection->object != nullptr) {
        (connection->object->*connection->member)(args);
      } else {
        connection->function(args);
      }
    }
    KaLinkList& scripts = Chain(m_pChainMap2Script, def);
    if (!scripts.IsAlone()) {
      const char* format = def->GetFormat();
      void* scriptArgs[KaArg::MAX_ARG] = {};
      for (int i = 0; i < def->GetArgCount(); ++i) {
        scriptArgs[i] = ReachesScriptByAddress(format[i]) ? const_cast<uintptr_t*>(&args[i])
                                                          : reinterpret_cast<void*>(args[i]);
      }
      for (KaLinkList* node = scripts.Next(); node != &scripts; node = node->Next()) {
        KaScriptConnection* connection = node->Object<KaScriptConnection>();
        if (connection->id == 0) continue;
        connection->callback->OnScriptEvent(def->GetArgCount(), format, scriptArgs, connection->user1,
                                            connection->user2);
      }
    }
  }
  if (m_dispatchDepth == 0) Sweep();
  return true;
}

bool KaEventBroadcastImp::HasConnections(const KaEventDef* def) const {
  return !Chain(m_pChainMap, def).IsAlone() || !Chain(m_pChainMap2Script, def).IsAlone();
}

int KaEventBroadcastImp::GetConnectionCount() const {
  return static_cast<int>(m_listeners.size() + m_scripts.size());
}

bool KaEventBroadcastImp::Post(const KaEventDef* def, uint32_t delayMs, int count, ...) {
  KA_ASSERT(def != nullptr);
  if (!kaEventIsStarted()) return false;
  if (!HasConnections(def)) return true;
  va_list args;
  va_start(args, count);
  KaEvent* event = KaEvent::AllocV(def, count, args);
  va_end(args);
  // An empty pool has been logged; the caller learns that nothing was queued.
  if (event == nullptr) return false;
  event->Post(nullptr, this, delayMs, false);
  return true;
}

bool KaEventBroadcastImp::Send(const KaEventDef* def, int count, ...) {
  KA_ASSERT(def != nullptr);
  AssertStarted();
  if (!HasConnections(def)) return true;
  uintptr_t words[KaArg::MAX_ARG];
  va_list args;
  va_start(args, count);
  KaEvent::CopyArgs(def, count, args, words);
  va_end(args);
  return Dispatch(def, words);
}

}  // namespace ka_base
