#include "ka_event.h"

#include <cstdio>
#include <cstring>

#include "ka_assert.h"
#include "ka_base.h"
#include "ka_class_type.h"
#include "ka_event_broadcast.h"
#include "ka_log.h"
#include "ka_mem_packet.h"
#include "ka_mem_packet_archive.h"
#include "ka_memory.h"
#include "ka_object.h"
#include "ka_str.h"
#include "ka_time.h"

namespace ka_base {

// The base library's own definitions. They are declared here, in one unit, so that their ids
// follow this order.
KaEventDef g_evEngineTickBegin("EngineTickBegin");
KaEventDef g_evEngineTickEnd("EngineTickEnd");
KaEventDef g_evImmediateRemove("<immediateremove>");
KaEventDef g_evRemove("remove");
KaEventDef g_evProcTimerStart("ProcTimerStart", "dd");
KaEventDef g_evProcTimerTick("ProcTimerTick", "ddd");
KaEventDef g_evProcTimerEnd("ProcTimerEnd", "dd");
KaEventDef g_evVarModified("VarModified", "p");

namespace {

// The table of definitions holds one record less than the pool.
constexpr int kMaxDefs = KaEvent::kPoolSize - 1;
constexpr int kErrorSize = 128;
constexpr int kShortTextSize = 128;

// Constant-initialised: definitions of every unit enter them during static initialisation.
constinit const KaEventDef* s_defs[kMaxDefs] = {};
constinit int s_defCount = 0;
constinit bool s_started = false;
constinit char s_error[kErrorSize] = {};
constinit bool s_hasError = false;
constinit KaEventSet* s_eventSets = nullptr;

// The assertion texts are kept as the engine has always reported them.
void AssertStarted(const char* file, int line) {
  if (!s_started) kaAssertReport("s_event_bInitialized", file, line);
}

void AssertArgCount(int count) {
  if (count > KaArg::MAX_ARG) kaAssertReport("(arg>=0) && (arg<KaArg::MAX_ARG)", __FILE__, __LINE__);
}

// Bytes a letter takes in the argument block; 0 for a letter outside the table.
int ArgSize(char letter) {
  switch (letter) {
    case 'b':
    case 'c':
      return 1;
    case 'w':
      return 2;
    case 'd':
    case 'i':
    case 'f':
      return 4;
    case 'p':
    case 'P':
    case 'S':
    case 'm':
    case 'o':
      return static_cast<int>(sizeof(uintptr_t));
    case 'I':
    case 'V':
      return 8;
    case 'v':
      return 12;
    case 's':
      return kShortTextSize;
    default:
      return 0;
  }
}

// Keeps the last definition error for kaEventStartup to report.
[[gnu::format(printf, 1, 2)]] void RecordError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vsnprintf(s_error, sizeof s_error, fmt, args);
  va_end(args);
  s_hasError = true;
}

// Fire times compare as (seconds, milliseconds).
struct FireTime {
  int64_t seconds = 0;
  int32_t milliseconds = 0;

  bool IsLaterThan(const FireTime& other) const {
    return seconds != other.seconds ? seconds > other.seconds : milliseconds > other.milliseconds;
  }
};

FireTime Now() { return {g_wallClock.seconds, g_wallClock.milliseconds}; }

// A ring link of the pool: every record is in the free ring or the queue, or (while it is taken
// or being delivered) in neither.
class KaEventImp;
struct Link {
  explicit Link(KaEventImp* owner = nullptr) : owner(owner) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  Link* prev = this;
  Link* next = this;
  KaEventImp* owner;

  bool IsAlone() const { return next == this; }
  void Unlink() {
    prev->next = next;
    next->prev = prev;
    prev = next = this;
  }
  // Links node right behind this one.
  void InsertAfter(Link* node) {
    node->Unlink();
    node->prev = this;
    node->next = next;
    next->prev = node;
    next = node;
  }
};

class KaEventImp final : public KaEvent {
 public:
  void Release() override;
  void Post(KaObject* target, KaEventBroadcast* broadcast, uint32_t delayMs, bool remote) override;
  uint8_t* GetArgBlock() override { return block; }
  const KaEventDef* GetDef() override { return def; }

  // Fills the block from the arguments (after the checks of Alloc); false when no memory is left.
  bool Fill(int count, va_list args);
  // The eight delivered words; the object of an 'o' argument is answered to be deleted after the
  // delivery.
  KaObject* BuildWords(uintptr_t words[KaArg::MAX_ARG]);
  // Delivers the event to its broadcast or its target.
  void Deliver(const uintptr_t* words);

  const KaEventDef* def = nullptr;
  uint8_t* block = nullptr;
  FireTime fireTime;
  KaObject* target = nullptr;
  KaEventBroadcast* broadcast = nullptr;
  uint8_t broadcastFlag = 0;
  uint8_t remoteFlag = 0;
  KaStr text;
  KaMemPacket* packet = nullptr;
  Link link{this};

 private:
  void Store(char letter, int offset, uintptr_t value);
};

// The records and their two rings. Made on first use and never destroyed, so that objects that
// die during static destruction can still drop their events.
struct KaEventPool {
  KaEventImp records[KaEvent::kPoolSize];
  Link freeRing;
  Link queue;

  KaEventPool() {
    for (KaEventImp& record : records) freeRing.prev->InsertAfter(&record.link);
  }
  void Reset() {
    for (KaEventImp& record : records) record.Release();
  }
  static int Count(const Link& ring) {
    int count = 0;
    for (const Link* link = ring.next; link != &ring; link = link->next) ++count;
    return count;
  }
};

KaEventPool& Pool() {
  static KaEventPool* pool = new KaEventPool();
  return *pool;
}

// Checks the count and each argument's letter against the definition, as Alloc and CopyArgs both
// do; owner names the caller in the log lines.
void CheckArgs(const KaEventDef* def, int count, va_list args, const char* owner) {
  KaLog* log = kaGetBaseLog();
  if (count != def->GetArgCount())
    KaLog::Error(log, "%s : 事件 '%s' 的参数个数错误。\n", owner, def->GetName());
  va_list walk;
  va_copy(walk, args);
  const char* format = def->GetFormat();
  for (int i = 0; i < count && i < def->GetArgCount(); ++i) {
    KaArg arg = va_arg(walk, KaArg);
    if (arg.type != format[i] && !(arg.type == 'P' && format[i] == 'p')) {
      KaLog::Error(log, "%s : 事件 '%s' 第 %d 个参数类型 '%c' 错误，应该为 '%c'。\n", owner, def->GetName(),
                   i, arg.type, format[i]);
    }
  }
  va_end(walk);
}

void KaEventImp::Release() {
  KA_FREE(block);
  block = nullptr;
  text = "";
  delete packet;
  packet = nullptr;
  def = nullptr;
  fireTime = FireTime();
  target = nullptr;
  broadcast = nullptr;
  broadcastFlag = 0;
  remoteFlag = 0;
  Pool().freeRing.prev->InsertAfter(&link);
}

void KaEventImp::Post(KaObject* postTarget, KaEventBroadcast* postBroadcast, uint32_t delayMs, bool remote) {
  AssertStarted(__FILE__, __LINE__);
  target = postTarget;
  broadcast = postBroadcast;
  // The milliseconds are carried into the seconds: 10 s 700 ms + 1500 ms fire at 12 s 200 ms.
  int64_t milliseconds = static_cast<int64_t>(g_wallClock.milliseconds) + delayMs;
  fireTime.seconds = g_wallClock.seconds + milliseconds / 1000;
  fireTime.milliseconds = static_cast<int32_t>(milliseconds % 1000);
  broadcastFlag = postTarget == nullptr ? 1 : 0;
  remoteFlag = remote ? 1 : 0;
  // In front of the first queued event that fires later, so that events of equal fire time keep
  // their posting order. Most events fire no earlier than the last queued one, so the walk starts
  // at the back.
  Link& queue = Pool().queue;
  Link* after = queue.prev;
  while (after != &queue && after->owner->fireTime.IsLaterThan(fireTime)) after = after->prev;
  after->InsertAfter(&link);
}

void KaEventImp::Store(char letter, int offset, uintptr_t value) {
  uint8_t* slot = block + offset;
  const void* source = reinterpret_cast<const void*>(value);
  switch (letter) {
    case 'b':
      *slot = value != 0 ? 1 : 0;
      break;
    case 'c':
      *slot = static_cast<uint8_t>(value);
      break;
    case 'w': {
      uint16_t word = static_cast<uint16_t>(value);
      memcpy(slot, &word, sizeof word);
      break;
    }
    case 'd':
    case 'i':
    case 'f': {
      uint32_t word = static_cast<uint32_t>(value);
      memcpy(slot, &word, sizeof word);
      break;
    }
    case 'p':
    case 'P':
      memcpy(slot, &value, sizeof value);
      break;
    case 'I':
    case 'V':
    case 'v':
      // The block is zeroed: a null address leaves zeros.
      if (source != nullptr) memcpy(slot, source, ArgSize(letter));
      break;
    case 's':
      // Cut to 127 characters; the zeroed block terminates it.
      if (source != nullptr)
        memcpy(slot, source, strnlen(static_cast<const char*>(source), kShortTextSize - 1));
      break;
    case 'S': {
      text = static_cast<const char*>(source);
      const char* characters = text.c_str();
      memcpy(slot, &characters, sizeof characters);
      break;
    }
    case 'm':
    case 'o': {
      if (letter == 'm') {
        if (source != nullptr) packet->CopyFrom(*static_cast<const KaMemPacket*>(source));
      } else if (source != nullptr) {
        packet->BeginWrite();
        KaMemPacketArchive archive(*packet, false);
        kaWriteObject(archive, reinterpret_cast<KaObject*>(value), true);
      }
      const KaMemPacket* address = packet;
      memcpy(slot, &address, sizeof address);
      break;
    }
    default:
      KaLog::Error(kaGetBaseLog(), "KaEvent::Alloc : 事件 '%s' 的参数格式字符串 '%s' 错误。\n",
                   def->GetName(), def->GetFormat());
      break;
  }
}

bool KaEventImp::Fill(int count, va_list args) {
  if (def->GetBlockSize() > 0) {
    block = static_cast<uint8_t*>(KA_MALLOC(static_cast<uint32_t>(def->GetBlockSize())));
    if (block == nullptr) return false;
    memset(block, 0, def->GetBlockSize());
  }
  if (def->HasPacket() || def->HasObject()) packet = new KaMemPacket();
  // Arguments beyond the format have no slot; the count mismatch has been logged.
  const char* format = def->GetFormat();
  for (int i = 0; i < count && i < def->GetArgCount(); ++i) {
    KaArg arg = va_arg(args, KaArg);
    Store(format[i], def->GetOffset(i), arg.value);
  }
  return true;
}

KaObject* KaEventImp::BuildWords(uintptr_t words[KaArg::MAX_ARG]) {
  KaObject* carried = nullptr;
  const char* format = def->GetFormat();
  for (int i = 0; i < KaArg::MAX_ARG; ++i) words[i] = 0;
  for (int i = 0; i < def->GetArgCount(); ++i) {
    const uint8_t* slot = block + def->GetOffset(i);
    switch (format[i]) {
      case 'b':
        words[i] = *slot;
        break;
      case 'c':
        words[i] = static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int8_t>(*slot)));
        break;
      case 'w': {
        uint16_t word;
        memcpy(&word, slot, sizeof word);
        words[i] = word;
        break;
      }
      case 'd':
      case 'i': {
        int32_t value;
        memcpy(&value, slot, sizeof value);
        words[i] = static_cast<uintptr_t>(static_cast<intptr_t>(value));
        break;
      }
      case 'f': {
        uint32_t bits;
        memcpy(&bits, slot, sizeof bits);
        words[i] = bits;
        break;
      }
      case 'p':
      case 'P':
      case 'S':
      case 'm':
        memcpy(&words[i], slot, sizeof words[i]);
        break;
      case 'o': {
        packet->BeginRead();
        KaMemPacketArchive archive(*packet, true);
        carried = kaReadObject(archive, nullptr);
        words[i] = reinterpret_cast<uintptr_t>(carried);
        break;
      }
      case 'I':
      case 'V':
      case 'v':
      case 's':
        words[i] = reinterpret_cast<uintptr_t>(slot);
        break;
      default:
        KaLog::Error(kaGetBaseLog(), "KaEvent::GetEventArgs : 事件 '%s' 的参数格式字符串 '%s' 错误.\n",
                     def->GetName(), def->GetFormat());
        break;
    }
  }
  return carried;
}

void KaEventImp::Deliver(const uintptr_t* words) {
  if (broadcastFlag != 0) {
    if (broadcast != nullptr) broadcast->Dispatch(def, words);
    return;
  }
  if (target == nullptr) kaAssertReport("pEvent->pObject", __FILE__, __LINE__);
  // The handler is looked up at delivery: the class tables may have been rebuilt since the post.
  KaObjectEventHandler handler = target->GetClassType()->GetHandler(def);
  if (handler != nullptr) (target->*handler)(words);
}

}  // namespace

KaEventDef::KaEventDef(const char* name, const char* format, uint32_t flags, KaEventSet* eventSet)
    : m_name(name), m_format(format != nullptr ? format : ""), m_flags(flags), m_eventSet(eventSet) {
  if (name == nullptr) kaAssertReport("vszName", __FILE__, __LINE__);
  if (s_started) kaAssertReport("!s_event_bInitialized", __FILE__, __LINE__);
  if (Layout()) Enter();
}

bool KaEventDef::Layout() {
  size_t letters = strlen(m_format);
  if (letters > static_cast<size_t>(KaArg::MAX_ARG))
    kaAssertReport("iNumArgs <= KaArg::MAX_ARG", __FILE__, __LINE__);
  m_argCount = static_cast<int32_t>(letters);
  for (int i = 0; i < m_argCount; ++i) {
    char letter = m_format[i];
    if (const char* error = LetterError(letter)) {
      RecordError(error, m_name, m_format);
      return false;
    }
    m_hasText |= letter == 'S';
    m_hasPacket |= letter == 'm';
    m_hasObject |= letter == 'o';
    m_offsets[i] = m_blockSize;
    m_blockSize += ArgSize(letter);
  }
  return true;
}

const char* KaEventDef::LetterError(char letter) const {
  bool network = (m_flags & kNetworkFlags) != 0;
  const char* conflict = "事件 '%s' 参数错误，内存包参数和对象参数冲突 ('%s').";
  switch (letter) {
    case 'p':
      return network ? "事件 '%s' 参数错误，网络事件不允许使用指针('p')参数 ('%s')." : nullptr;
    case 'P':
      return network ? "事件 '%s' 参数错误，网络事件不允许使用指针('P')参数 ('%s')." : nullptr;
    case 'S':
      return m_hasText ? "事件 '%s' 参数错误，一个事件只允许有一个不定长字符串 ('%s')." : nullptr;
    case 'm':
      if (m_hasPacket) return "事件 '%s' 参数错误，一个事件只允许有一个内存包 ('%s').";
      if (m_hasObject) return conflict;
      if (!network && (m_flags & kAllowPacket) == 0)
        return "事件 '%s' 参数错误，本地事件不允许使用指针('m')参数 ('%s').";
      return nullptr;
    case 'o':
      if (m_hasObject) return "事件 '%s' 参数错误，一个事件只允许有一个物件对象 ('%s').";
      if (m_hasPacket) return conflict;
      if (!network) return "事件 '%s' 参数错误，本地事件不允许使用对象('o')参数 ('%s').";
      return nullptr;
    default:
      return ArgSize(letter) == 0 ? "事件 '%s' 的参数格式字符串 '%s' 错误." : nullptr;
  }
}

bool KaEventDef::Enter() {
  for (int i = 0; i < s_defCount; ++i) {
    const KaEventDef* existing = s_defs[i];
    if (kaStrCmp(existing->m_name, m_name) != 0) continue;
    if (kaStrCmp(existing->m_format, m_format) != 0) {
      RecordError("事件 '%s' 重定义，名字相同但是格式字符串不同 ('%s'!='%s').", m_name, m_format,
                  existing->m_format);
      return false;
    }
    m_id = existing->m_id;
    m_remoteId = existing->m_remoteId;
    return true;
  }
  if (s_defCount >= kMaxDefs) {
    RecordError("事件类型过多 (s_iCntEventDefs >= (KA_EVENT_MAX_EVENTS-1))");
    return false;
  }
  m_id = s_defCount;
  s_defs[s_defCount++] = this;
  if (m_eventSet != nullptr && !m_eventSet->Add(this)) RecordError("事件集已经排序过了，不允许再添加");
  return true;
}

KaEventSet::KaEventSet(const char* name) : m_name(name), m_next(s_eventSets) { s_eventSets = this; }

KaEventSet::~KaEventSet() {
  for (KaEventSet** link = &s_eventSets; *link != nullptr; link = &(*link)->m_next) {
    if (*link == this) {
      *link = m_next;
      break;
    }
  }
  delete[] m_defs;
}

KaEventSet* KaEventSet::Find(const char* name) {
  for (KaEventSet* set = s_eventSets; set != nullptr; set = set->m_next) {
    if (kaStrCmp(set->m_name, name) == 0) return set;
  }
  return nullptr;
}

bool KaEventSet::Add(KaEventDef* def) {
  if (m_sorted) return false;
  if (m_count == m_capacity) {
    int capacity = m_capacity < 8 ? 8 : m_capacity * 2;
    KaEventDef** defs = new KaEventDef*[capacity];
    for (int i = 0; i < m_count; ++i) defs[i] = m_defs[i];
    delete[] m_defs;
    m_defs = defs;
    m_capacity = capacity;
  }
  m_defs[m_count++] = def;
  return true;
}

void KaEventSet::Sort() {
  // Insertion sort: stable, and sets are small.
  for (int i = 1; i < m_count; ++i) {
    KaEventDef* def = m_defs[i];
    int j = i;
    for (; j > 0 && m_defs[j - 1]->GetRemoteId() > def->GetRemoteId(); --j) m_defs[j] = m_defs[j - 1];
    m_defs[j] = def;
  }
  m_sorted = true;
}

KaEventDef* KaEventSet::Get(int index) const {
  return index >= 0 && index < m_count ? m_defs[index] : nullptr;
}

KaEvent* KaEvent::Alloc(const KaEventDef* def, int count, ...) {
  va_list args;
  va_start(args, count);
  KaEvent* event = AllocV(def, count, args);
  va_end(args);
  return event;
}

KaEvent* KaEvent::AllocV(const KaEventDef* def, int count, va_list args) {
  KA_ASSERT(def != nullptr);
  // Checked before a record is taken, so that a failed assertion loses none.
  AssertArgCount(count);
  KaEventPool& pool = Pool();
  if (pool.freeRing.IsAlone()) {
    KaLog::Error(kaGetBaseLog(), "KaEvent::Alloc : 事件队列已满。\n");
    return nullptr;
  }
  CheckArgs(def, count, args, "KaEvent::Alloc");
  KaEventImp* event = pool.freeRing.next->owner;
  event->link.Unlink();
  event->def = def;
  if (!event->Fill(count, args)) {
    // The heap has logged its failure.
    event->Release();
    return nullptr;
  }
  return event;
}

void KaEvent::CopyArgs(const KaEventDef* def, int count, va_list args, uintptr_t out[KaArg::MAX_ARG]) {
  AssertArgCount(count);
  CheckArgs(def, count, args, "KaEvent::CopyArgs");
  for (int i = 0; i < KaArg::MAX_ARG; ++i) out[i] = 0;
  va_list walk;
  va_copy(walk, args);
  for (int i = 0; i < count; ++i) out[i] = va_arg(walk, KaArg).value;
  va_end(walk);
}

int KaEvent::GetDefCount() { return s_defCount; }

const KaEventDef* KaEvent::GetDef(int id) { return id >= 0 && id < s_defCount ? s_defs[id] : nullptr; }

void KaEvent::ServiceEvents() {
  KaEventPool& pool = Pool();
  int delivered = 0;
  while (!pool.queue.IsAlone()) {
    KaEventImp* event = pool.queue.next->owner;
    if (event->fireTime.IsLaterThan(Now())) break;
    // Out of the queue while it is delivered: a handler that destroys the target, or drops its
    // events, does not reach this one.
    event->link.Unlink();
    uintptr_t words[KaArg::MAX_ARG];
    KaObject* carried = event->BuildWords(words);
    event->Deliver(words);
    delete carried;
    event->Release();
    if (++delivered > kServiceOverflow) {
      KaLog::Error(kaGetBaseLog(), "Event overflow.  Possible infinite loop in script.\n");
    }
  }
}

void KaEvent::DropObjectEvents(const KaObject* object, const KaEventDef* def) {
  Link& queue = Pool().queue;
  for (Link* link = queue.next; link != &queue;) {
    KaEventImp* event = link->owner;
    link = link->next;
    if (event->target == object && (def == nullptr || event->def == def)) event->Release();
  }
}

int KaEvent::GetQueuedCount() { return KaEventPool::Count(Pool().queue); }

int KaEvent::GetFreeCount() { return KaEventPool::Count(Pool().freeRing); }

void kaEventStartup() {
  KaLog* log = kaGetBaseLog();
  if (s_hasError) KaLog::Error(log, "Startup event system FAILED\n    -> %s\n", s_error);
  if (s_started) KaLog::Warn(log, "...already startup\n");
  Pool().Reset();
  s_started = true;
}

void kaEventShutdown() {
  if (!s_started) {
    KaLog::Warn(kaGetBaseLog(), "... Not startup\n");
    return;
  }
  Pool().Reset();
  s_started = false;
}

bool kaEventIsStarted() { return s_started; }

}  // namespace ka_base
