// Events: named, typed messages with up to eight arguments.
//
// Each kind of event is declared once by a static KaEventDef that fixes its name and an argument
// format of one letter per argument; definitions are checked when they are declared and numbered
// in declaration order. An event instance is taken from a fixed pool of kPoolSize records, filled
// with typed arguments (KaArg), and either delivered at once by the event broadcast
// (ka_event_broadcast.h) or queued with a delay and delivered when the base's tick services the
// queue: to the broadcast's listeners, or to the class handler of one object (ka_object.h).
//
// Argument letters, with their size in an event's argument block and what a KaArg carries:
//   b bool (1)          c char (1)          w 16-bit word (2)      d, i 32-bit integer (4)
//   f float (4)         p, P pointer (8; local events only)        S text of any length (8)
//   m KaMemPacket (8)   o KaObject carried by serialisation (8)    I 64-bit integer (8)
//   V two floats (8)    v three floats (12)                        s text of at most 127 chars (128)
// For I, V, v, s and S the KaArg value is the address of the data, for m the packet's, for o the
// object's. At most one S, one m or one o (never both m and o). A local event (flags & 0x300 == 0)
// takes m only with flag bit 0 and never o.
//
// Delivered words: listeners and handlers get eight uintptr_t words: b and w zero-extended, c
// sign-extended, d and i the integer, f the float's bits in the low 32 bits, p and P the pointer,
// S the address of the text, m the address of the event's packet, I, V, v and s the address of the
// value inside the argument block, o an object read back from the event's packet (owned by the
// event service and deleted once the event has been delivered; null when it cannot be read).
//
// Contract:
//  - Definitions are made during static initialisation, before kaEventStartup, and outlive the
//    event system. Their errors are collected and logged once by kaEventStartup; a refused
//    definition keeps the id -1 and must not be used.
//  - Events are taken, posted and serviced only between kaEventStartup and kaEventShutdown, on the
//    thread that ticks the base. Nothing is locked.
//  - Argument mismatches (count or letter) are logged on the "Base" logger and the event is still
//    delivered with the values that were passed.
#pragma once
#include <bit>
#include <cstdarg>
#include <cstdint>

namespace ka_base {

class KaEventBroadcast;
class KaEventSet;
class KaMemPacket;
class KaObject;

// One argument passed to an event: its letter and its value word (see the table above).
struct KaArg {
  static constexpr int MAX_ARG = 8;

  char type;
  uintptr_t value;

  static KaArg Bool(bool v) { return {'b', v ? 1u : 0u}; }
  static KaArg Char(char v) { return {'c', static_cast<uintptr_t>(static_cast<intptr_t>(v))}; }
  static KaArg Word(uint16_t v) { return {'w', v}; }
  static KaArg Int(int32_t v) { return {'d', static_cast<uintptr_t>(static_cast<intptr_t>(v))}; }
  static KaArg Float(float v) { return {'f', std::bit_cast<uint32_t>(v)}; }
  static KaArg Pointer(const void* p) { return {'p', reinterpret_cast<uintptr_t>(p)}; }
  static KaArg Int64(const int64_t* p) { return {'I', reinterpret_cast<uintptr_t>(p)}; }
  static KaArg Vec2(const float* p) { return {'V', reinterpret_cast<uintptr_t>(p)}; }
  static KaArg Vec3(const float* p) { return {'v', reinterpret_cast<uintptr_t>(p)}; }
  static KaArg ShortText(const char* p) { return {'s', reinterpret_cast<uintptr_t>(p)}; }
  static KaArg Text(const char* p) { return {'S', reinterpret_cast<uintptr_t>(p)}; }
  static KaArg Packet(const KaMemPacket* p) { return {'m', reinterpret_cast<uintptr_t>(p)}; }
  static KaArg Object(KaObject* p) { return {'o', reinterpret_cast<uintptr_t>(p)}; }
};

// The static declaration of one kind of event.
class KaEventDef {
 public:
  // Flags 0x100 and 0x200 mark a network event; bit 0 lets a local event carry an 'm' argument.
  static constexpr uint32_t kNetworkFlags = 0x300;
  static constexpr uint32_t kAllowPacket = 0x1;

  // Declares a definition (static initialisation only; asserts "vszName" and that the event
  // system has not started). A null format means no arguments. A format of more than 8 letters
  // fails the assertion "iNumArgs <= KaArg::MAX_ARG". A definition of a name already declared with
  // the same format shares its id; any other error leaves the definition out of the table.
  KaEventDef(const char* name, const char* format = nullptr, uint32_t flags = 0,
             KaEventSet* eventSet = nullptr);
  KaEventDef(const KaEventDef&) = delete;
  KaEventDef& operator=(const KaEventDef&) = delete;

  const char* GetName() const { return m_name; }
  const char* GetFormat() const { return m_format; }
  uint32_t GetFlags() const { return m_flags; }
  int32_t GetArgCount() const { return m_argCount; }
  // Bytes of the argument block and each argument's offset in it.
  int32_t GetBlockSize() const { return m_blockSize; }
  int32_t GetOffset(int arg) const { return m_offsets[arg]; }
  bool HasText() const { return m_hasText; }
  bool HasPacket() const { return m_hasPacket; }
  bool HasObject() const { return m_hasObject; }
  // Position in the table of definitions (0 for the first declared); -1 for a refused definition.
  int32_t GetId() const { return m_id; }
  uint16_t GetRemoteId() const { return m_remoteId; }
  KaEventSet* GetEventSet() const { return m_eventSet; }

 private:
  // Checks the letters and lays out the argument block; false (the error recorded) for a refused
  // format.
  bool Layout();
  // The error text (name and format as its arguments) a letter breaks given the letters before
  // it; null when the letter is fine there.
  const char* LetterError(char letter) const;
  // Enters the definition into the table; false (the error recorded) when it is refused.
  bool Enter();

  const char* m_name;
  const char* m_format;
  uint32_t m_flags;
  int32_t m_argCount = 0;
  int32_t m_blockSize = 0;
  int32_t m_offsets[KaArg::MAX_ARG] = {};
  bool m_hasText = false;
  bool m_hasPacket = false;
  bool m_hasObject = false;
  int32_t m_id = -1;
  uint16_t m_remoteId = 0;
  KaEventSet* m_eventSet;
};

// A named group of definitions (for network events). Sets are static objects; once sorted a set
// takes no more definitions. This system declares none.
class KaEventSet {
 public:
  // name must live as long as the set.
  explicit KaEventSet(const char* name);
  ~KaEventSet();
  KaEventSet(const KaEventSet&) = delete;
  KaEventSet& operator=(const KaEventSet&) = delete;

  // The set of exactly that name, or null.
  static KaEventSet* Find(const char* name);

  const char* GetName() const { return m_name; }
  // Adds a definition; false once the set has been sorted.
  bool Add(KaEventDef* def);
  // Orders the definitions by remote id (stable) and closes the set.
  void Sort();
  bool IsSorted() const { return m_sorted; }
  int Count() const { return m_count; }
  KaEventDef* Get(int index) const;

 private:
  const char* m_name;
  KaEventDef** m_defs = nullptr;
  int m_count = 0;
  int m_capacity = 0;
  bool m_sorted = false;
  KaEventSet* m_next = nullptr;
};

// An event instance. Events are taken with Alloc and either posted (they are released after
// delivery) or released by their taker.
class KaEvent {
 public:
  // Records of the pool; the table of definitions holds one less.
  static constexpr int kPoolSize = 2048;
  // Due events one ServiceEvents call delivers before each further one logs an overflow line.
  static constexpr int kServiceOverflow = 4096;

  // Gives the record back to the pool, freeing its arguments.
  virtual void Release() = 0;
  // Queues the event, due delayMs milliseconds after the base clock (g_wallClock). With a target
  // it is an object event for the target's class handler; otherwise it goes to broadcast's
  // Dispatch. remote is carried only. Asserts "s_event_bInitialized".
  virtual void Post(KaObject* target, KaEventBroadcast* broadcast, uint32_t delayMs, bool remote) = 0;
  // The argument block (null for a definition without arguments) and the definition.
  virtual uint8_t* GetArgBlock() = 0;
  virtual const KaEventDef* GetDef() = 0;

  // Takes a free record and fills it with count KaArg arguments; null (logged) when the pool is
  // empty or no memory is left for the argument block. Asserts
  // "(arg>=0) && (arg<KaArg::MAX_ARG)" for more than 8 arguments, before a record is taken.
  static KaEvent* Alloc(const KaEventDef* def, int count, ...);
  static KaEvent* AllocV(const KaEventDef* def, int count, va_list args);
  // Checks count KaArg arguments against def (as Alloc does) and copies their value words
  // unchanged into out (eight words, the rest 0), for delivery at once.
  static void CopyArgs(const KaEventDef* def, int count, va_list args, uintptr_t out[KaArg::MAX_ARG]);

  // The number of definitions in the table.
  static int GetDefCount();
  // The definition of an id, or null.
  static const KaEventDef* GetDef(int id);
  // Delivers every due event, including those posted with no delay while it runs.
  static void ServiceEvents();
  // Releases every queued event whose target is object (and whose definition is def, unless null).
  static void DropObjectEvents(const KaObject* object, const KaEventDef* def);
  // Queued events, and free records of the pool.
  static int GetQueuedCount();
  static int GetFreeCount();

 protected:
  ~KaEvent() = default;
};

// Starts the event system: logs the collected definition errors, resets the pool. Called by the
// base's start-up.
void kaEventStartup();
// Stops it: resets the pool (queued events are released undelivered).
void kaEventShutdown();
// Whether the event system is started.
bool kaEventIsStarted();

// The base library's own definitions (all local, flags 0).
extern KaEventDef g_evEngineTickBegin;  // "EngineTickBegin", no arguments
extern KaEventDef g_evEngineTickEnd;    // "EngineTickEnd", no arguments
extern KaEventDef g_evImmediateRemove;  // "<immediateremove>", no arguments
extern KaEventDef g_evRemove;           // "remove", no arguments
extern KaEventDef g_evProcTimerStart;   // "ProcTimerStart", "dd"
extern KaEventDef g_evProcTimerTick;    // "ProcTimerTick", "ddd"
extern KaEventDef g_evProcTimerEnd;     // "ProcTimerEnd", "dd"
extern KaEventDef g_evVarModified;      // "VarModified", "p": the variable

}  // namespace ka_base
