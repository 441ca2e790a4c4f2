// KaEngine: a long-lived service object of the base, created by class name from the
// configuration section [base.engine], started with the configuration, ticked by the base's tick
// with the elapsed milliseconds and shut down and deleted with the base. The network device and
// the script manager are engines.
//
// KaEngineList is the base's list of engines, worked by StartEngines, AddEngine, TickEngines,
// FindEngine and ShutdownEngines. Engines run in reverse order of their start: the most recently
// added engine is ticked, found and shut down first.
//
// Contract:
//  - The list owns its engines: ShutdownEngines shuts each down and deletes it. An engine is
//    never removed otherwise.
//  - An engine asked for ticks once, when it is added (WantsTick); its answer holds for good.
//  - The list has no lock: it is worked on the thread that initialises, ticks and releases the
//    base.
#pragma once
#include <cstdint>

#include "ka_object.h"
#include "ka_time.h"

namespace ka_base {

class KaIni;
class KaEngineList;

class KaEngine : public KaObject {
 public:
  // Bytes of the name field, terminator included.
  static constexpr int kNameSize = 128;
  // Bytes of the error text Startup may fill.
  static constexpr int kErrorSize = 128;

  KA_CLASS_DECLARE(KaEngine)

 public:
  // The name is "Unknown" until a subclass writes its own.
  KaEngine();
  ~KaEngine() override = default;

  // The engine's name (the name field unless a subclass answers another).
  virtual const char* GetName();
  // Starts the engine with the base's configuration (valid only during the call). On failure the
  // engine may leave a reason, terminated, in error (errorSize bytes; StartEngines gives
  // kErrorSize, zeroed).
  virtual bool Startup(KaIni* config, char* error, int32_t errorSize) = 0;
  // Ends what Startup began; called once, right before the engine is deleted.
  virtual void Shutdown() = 0;
  // One frame; elapsed is the milliseconds of the base clock since the previous TickEngines.
  virtual void Tick(uint32_t elapsed);
  // Whether the engine is to be ticked; asked once when it joins the list.
  virtual bool WantsTick();

  // Tick figures: calls of the last tick and cycle-counter ticks spent in it, and the sums of all
  // earlier ticks.
  uint32_t PeriodCalls() const { return m_periodCalls; }
  uint32_t TotalCalls() const { return m_totalCalls; }
  uint64_t PeriodTime() const { return m_periodTime; }
  uint64_t TotalTime() const { return m_totalTime; }

 protected:
  char m_name[kNameSize];

 private:
  friend bool TickEngines(KaEngineList& list);

  uint32_t m_periodCalls = 0;
  uint32_t m_totalCalls = 0;
  uint64_t m_periodTime = 0;
  uint64_t m_totalTime = 0;
};

class KaEngineList {
 public:
  KaEngineList() = default;
  // Engines still listed are deleted without their Shutdown; ShutdownEngines is the proper end.
  ~KaEngineList();

  KaEngineList(const KaEngineList&) = delete;
  KaEngineList& operator=(const KaEngineList&) = delete;

  // Whether no engine is listed.
  bool IsEmpty() const { return m_all == nullptr; }

 private:
  struct Node {
    KaEngine* engine;
    Node* nextAll;  // the list of all engines
    uint8_t wantsTick;
    Node* nextTicked;  // the list of ticked engines
  };

  friend void AddEngine(KaEngineList& list, KaEngine* engine);
  friend bool TickEngines(KaEngineList& list);
  friend KaEngine* FindEngine(KaEngineList& list, const char* name);
  friend bool ShutdownEngines(KaEngineList& list);

  Node* m_all = nullptr;
  Node* m_ticked = nullptr;
  bool m_hasTicked = false;  // a TickEngines has run: m_lastTick holds the clock it ended with
  KaWallTime m_lastTick = {0, 0};
};

// Starts one engine per key of [base.engine], in the order of the keys. Each value is
// "local,<class name>"; a key whose class name is the name of a listed engine is skipped. True when every key
// gave a started engine (or there is none); false at the first failure, with the reason as the
// base's last error except for a value that does not split into exactly two parts, which fails
// silently. Engines started before the failure stay listed. With [base.performance] StartInfo
// the base's logger "Base" gets the memory and disk figures before and after each start.
bool StartEngines(KaEngineList& list, KaIni* config);
// Lists an engine (taking ownership) and asks it once whether it wants ticks.
void AddEngine(KaEngineList& list, KaEngine* engine);
// Sends "EngineTickBegin", ticks every engine that asked for it with the milliseconds of the base
// clock since the previous call (0 on the first), sends "EngineTickEnd". Answers true.
bool TickEngines(KaEngineList& list);
// The most recently added engine whose GetName equals name exactly, else null.
KaEngine* FindEngine(KaEngineList& list, const char* name);
// Shuts down and deletes every engine, most recently added first; the list is empty afterwards.
// Answers true.
bool ShutdownEngines(KaEngineList& list);

}  // namespace ka_base
