#include "ka_engine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ka_base.h"
#include "ka_event.h"
#include "ka_event_broadcast.h"
#include "ka_file.h"
#include "ka_ini.h"
#include "ka_log.h"
#include "ka_split.h"
#include "platform/system_info.h"

namespace ka_base {

namespace {

// KaEngine is abstract: its class type exists so that engines derive from it, not to make
// objects. A configuration that names it gets this refusal and a failed start.
KaObject* RefuseAbstractEngine() {
  KaLog::Error(GetEngineLog(), "Cannot instanciate abstract class %s.", "KaEngine");
  return nullptr;
}

// Whether objects of type are engines. The parent links are set at registration, so this also
// holds before the class tables are built.
bool IsEngineClass(const KaClassType* type) {
  for (; type; type = type->GetParent()) {
    if (type == &KaEngine::s_classType) return true;
  }
  return false;
}

// The reason of a failed start becomes the base's last error.
[[gnu::format(printf, 1, 2)]] void FailStart(const char* format, ...) {
  char text[1000];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  kaGetBase()->SetLastError(text, false);
}

// The start figures of [base.performance] StartInfo: the process's committed memory in megabytes
// and the file system's bytes read and written in kilobytes.
struct StartFigures {
  double memoryMegabytes = 0;
  int readKilobytes = 0;
  int writtenKilobytes = 0;
};

StartFigures TakeStartFigures() {
  StartFigures figures;
  KaBase* base = kaGetBase();
  uint64_t memory = 0;
  if (base->QueryCounter("memoryUsage", memory))
    figures.memoryMegabytes = static_cast<double>(memory) / 1048576.0;
  if (KaFile* fs = base->GetFileSystem()) {
    figures.readKilobytes = fs->GetBytesRead() / 1024;
    figures.writtenKilobytes = fs->GetBytesWritten() / 1024;
  }
  return figures;
}

// Milliseconds from one reading of the base clock to another.
uint32_t MillisecondsBetween(const KaWallTime& from, const KaWallTime& to) {
  const int64_t elapsed =
      (static_cast<int64_t>(to.seconds) - from.seconds) * 1000 - from.milliseconds + to.milliseconds;
  return static_cast<uint32_t>(elapsed);
}

}  // namespace

KA_CLASS_IMPLEMENT(KaEngine, KaObject, &RefuseAbstractEngine, nullptr, nullptr)

KaEngine::KaEngine() {
  std::memset(m_name, 0, sizeof m_name);
  std::strcpy(m_name, "Unknown");
}

const char* KaEngine::GetName() { return m_name; }

void KaEngine::Tick(uint32_t) {}

bool KaEngine::WantsTick() { return false; }

KaEngineList::~KaEngineList() {
  while (m_all) {
    Node* node = m_all;
    m_all = node->nextAll;
    delete node->engine;
    delete node;
  }
  m_ticked = nullptr;
}

bool StartEngines(KaEngineList& list, KaIni* config) {
  bool startInfo = false;
  config->GetBool("base.performance", "StartInfo", startInfo);
  if (startInfo) {
    const StartFigures figures = TakeStartFigures();
    KaLog::Debug(kaGetBaseLog(), "  engine begin startup. mem[%.2f]m, diskr[%d]kb, diskw[%d]kb\n",
                 figures.memoryMegabytes, figures.readKilobytes, figures.writtenKilobytes);
  }

  const int32_t section = config->FindSection("base.engine");
  if (section < 0) return true;
  const int32_t count = config->GetItemCount(section);
  for (int32_t item = 0; item < count; ++item) {
    const char* key = config->GetItemKey(section, item);
    KaList<KaStr> parts;
    if (SplitString(config->GetItemValue(section, item), ",", parts, false) != 2) return false;
    const char* location = parts[0].c_str();
    const char* className = parts[1].c_str();
    if (FindEngine(list, className)) continue;
    if (kaStrCmp(location, "local") != 0) {
      FailStart("Create engine [%s] instance failed.", key);
      return false;
    }
    KaClassType* type = KaClassType::Find(className);
    if (!type) {
      FailStart("Local engine [%s] class [%s] not found.", key, className);
      return false;
    }
    // Only engines are started: an object of any other class is given back, so that a
    // configuration naming a wrong class fails cleanly instead of calling into a stranger.
    KaObject* object = type->CreateObject();
    if (object && !IsEngineClass(object->GetClassType())) {
      delete object;
      object = nullptr;
    }
    if (!object) {
      FailStart("Create engine [%s] instance failed.", key);
      return false;
    }
    KaEngine* engine = static_cast<KaEngine*>(object);

    char error[KaEngine::kErrorSize] = {};
    if (!engine->Startup(config, error, KaEngine::kErrorSize)) {
      error[KaEngine::kErrorSize - 1] = '\0';
      if (error[0] == '\0') {
        FailStart("Startup engine [%s] failed.", engine->GetName());
      } else {
        FailStart("Startup engine [%s] failed.\n  -> %s", engine->GetName(), error);
      }
      // Nobody else holds the engine that failed: it would be lost if it were not deleted here.
      delete engine;
      return false;
    }
    if (startInfo) {
      const StartFigures figures = TakeStartFigures();
      KaLog::Debug(kaGetBaseLog(), "  engine [%s] startup succeed mem[%.2f]m, diskr[%d]kb, diskw[%d]kb\n",
                   engine->GetName(), figures.memoryMegabytes, figures.readKilobytes,
                   figures.writtenKilobytes);
    }
    AddEngine(list, engine);
  }
  return true;
}

void AddEngine(KaEngineList& list, KaEngine* engine) {
  auto* node = new KaEngineList::Node{engine, list.m_all, 0, nullptr};
  list.m_all = node;
  node->wantsTick = engine->WantsTick() ? 1 : 0;
  if (node->wantsTick) {
    node->nextTicked = list.m_ticked;
    list.m_ticked = node;
  }
}

bool TickEngines(KaEngineList& list) {
  KaEventBroadcast* broadcast = kaGetBase()->GetEventBroadcast();
  SendEventNoArgs(broadcast, &g_evEngineTickBegin);
  if (!list.m_hasTicked) {
    list.m_lastTick = g_wallClock;
    list.m_hasTicked = true;
  }
  const uint32_t elapsed = MillisecondsBetween(list.m_lastTick, g_wallClock);
  for (KaEngineList::Node* node = list.m_ticked; node; node = node->nextTicked) {
    KaEngine* engine = node->engine;
    engine->m_totalCalls += engine->m_periodCalls;
    engine->m_totalTime += engine->m_periodTime;
    engine->m_periodCalls = 0;
    engine->m_periodTime = 0;
    engine->m_periodTime -= platform::CycleCounter();
    engine->Tick(elapsed);
    engine->m_periodTime += platform::CycleCounter();
    engine->m_periodCalls += 1;
  }
  SendEventNoArgs(broadcast, &g_evEngineTickEnd);
  list.m_lastTick = g_wallClock;
  return true;
}

KaEngine* FindEngine(KaEngineList& list, const char* name) {
  for (KaEngineList::Node* node = list.m_all; node; node = node->nextAll) {
    if (kaStrCmp(node->engine->GetName(), name) == 0) return node->engine;
  }
  return nullptr;
}

bool ShutdownEngines(KaEngineList& list) {
  KaEngineList::Node* node = list.m_all;
  list.m_all = nullptr;
  list.m_ticked = nullptr;
  while (node) {
    KaEngineList::Node* next = node->nextAll;
    node->engine->Shutdown();
    delete node->engine;
    delete node;
    node = next;
  }
  return true;
}

}  // namespace ka_base
