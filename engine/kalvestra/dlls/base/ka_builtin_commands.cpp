// The base's four built-in console commands (declared in ka_command.h).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ka_base.h"
#include "ka_command.h"
#include "ka_event.h"
#include "ka_heap.h"
#include "ka_log.h"
#include "ka_memory.h"
#include "ka_var.h"
#include "platform/files.h"

namespace ka_base {

namespace {

constexpr const char* kVarFormat = "FMT: var name [= value]";

// ---- var ----

void ShowVar(KaLog* log, const KaVar& var) {
  switch (var.Type()) {
    case KaVar::kBool:
      KaLog::Info(log, "    [%d]'%s' = %s\n", var.Privilege(), var.Name(), var.GetBool() ? "true" : "false");
      break;
    case KaVar::kInt:
      KaLog::Info(log, "    [%d]'%s' = %d\n", var.Privilege(), var.Name(), var.GetInt());
      break;
    case KaVar::kFloat:
      KaLog::Info(log, "    [%d]'%s' = %.3f\n", var.Privilege(), var.Name(),
                  static_cast<double>(var.GetFloat()));
      break;
    case KaVar::kText:
      KaLog::Info(log, "    [%d]'%s' = '%s'\n", var.Privilege(), var.Name(), var.GetText());
      break;
    default:
      KaLog::Info(log, "    [%d]'%s' error!\n", var.Privilege(), var.Name());
      break;
  }
}

// var                  the format line; false
// var $list            every variable the caller's privilege reaches
// var name             shows it ("inexistent or no priv" and false when the caller cannot reach it)
// var name pv          its privilege
// var name = value     sets it from the text with the caller's privilege, then shows it
bool VarCommand(const KaCommandArgs& args, const SmartPtr<KaLog>& output) {
  KaLog* log = output.Get();
  KaVarMgr* vars = kaGetVarMgr();
  if (args.count == 0) {
    KaLog::Info(log, "%s", kVarFormat);
    return false;
  }
  if (args.count == 1 && std::strcmp(args.args[0], "$list") == 0) {
    for (KaVar* var = vars->First(); var != nullptr; var = vars->Next()) {
      if (var->Privilege() <= args.privilege) ShowVar(log, *var);
    }
    return true;
  }
  const char* name = args.args[0];
  KaVar* var = vars->Find(name, args.privilege);
  if (var == nullptr) {
    KaLog::Info(log, "    '%s' inexistent or no priv", name);
    return false;
  }
  if (args.count == 2 && std::strcmp(args.args[1], "pv") == 0) {
    KaLog::Info(log, "    '%s' pv = %d", name, var->Privilege());
    return true;
  }
  if (args.count == 3) {
    if (std::strcmp(args.args[1], "=") != 0) {
      KaLog::Info(log, "%s", kVarFormat);
      return false;
    }
    vars->SetFromText(name, args.args[2], args.privilege);
  }
  ShowVar(log, *var);
  return true;
}

// ---- eventdef ----

// eventdef exportset <event set> <file>: the file gets "name,id" and one line per definition of the
// set, in order of the remote id. Every form answers true.
bool EventDefCommand(const KaCommandArgs& args, const SmartPtr<KaLog>& output) {
  if (args.count != 3 || std::strcmp(args.args[0], "exportset") != 0) return true;
  KaEventSet* set = KaEventSet::Find(args.args[1]);
  if (set == nullptr) {
    KaLog::Info(output.Get(), "eventset not found");
    return true;
  }
  std::FILE* file = platform::OpenFile(args.args[2], "wt", platform::FileShare::kDenyWrite, nullptr);
  if (file == nullptr) {
    KaLog::Info(output.Get(), "write file error");
    return true;
  }
  // Sorted here rather than with KaEventSet::Sort, which would close the set to new definitions.
  std::vector<const KaEventDef*> defs;
  for (int i = 0; i < set->Count(); ++i) defs.push_back(set->Get(i));
  std::stable_sort(defs.begin(), defs.end(), [](const KaEventDef* a, const KaEventDef* b) {
    return a->GetRemoteId() < b->GetRemoteId();
  });
  std::fputs("name,id\n", file);
  for (const KaEventDef* def : defs) std::fprintf(file, "\"%s\",%d\n", def->GetName(), def->GetRemoteId());
  std::fclose(file);
  return true;
}

// ---- memoryDump, memoryDumpCompressed ----

bool MemoryDumpCommand(const KaCommandArgs& args, const SmartPtr<KaLog>&) {
  if (KaHeap* heap = kaGetHeap()) heap->Dump(args.count > 0 ? args.args[0] : "memorydump.txt");
  return true;
}

constexpr const char* kDumpCompressedHelp =
    "memoryDumpCompressed [options] [filename]\n"
    "options:\n"
    "  -s      sort on size\n"
    "  -l      sort on location\n"
    "  -a      sort on the number of allocations\n"
    "  -cs1    sort on first function on call stack\n"
    "  -cs2    sort on second function on call stack\n"
    "  -cs3    sort on third function on call stack\n"
    "  -csv    CSV format output\n"
    "  -f<X>   only report allocations the last X frames\n"
    "  -min<X> min alloc bytes\n"
    "  -max<X> max alloc bytes\n"
    "By default the memory allocations are sorted on location.\n"
    "By default a 'memorydump.txt' is written if no file name is specified.\n";

// The number of an option: its leading decimal digits; none (an empty or bad number) is 0, which
// means no limit. Large numbers stay at INT_MAX.
int OptionNumber(const char* text) {
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min<int64_t>(value * 10 + (*text - '0'), INT_MAX);
  return static_cast<int>(value);
}

struct DumpOptions {
  int sortMode = 1;  // KaHeap::DumpCompressed: 0 size, 1 location, 2 count, 3 call-stack word
  int callStackIndex = 0;
  int lastFrames = 0;
  int minBytes = 0;
  int maxBytes = 0;
  bool csv = false;
};

// Applies one option; false for an option it does not know.
bool ApplyOption(const char* option, DumpOptions& options) {
  struct Flag {
    const char* text;
    int sortMode;  // -1: not a sort option
    int callStackIndex;
  };
  // -cs1, -cs2 and -cs3 sort on the call-stack words 2, 1 and 0.
  static constexpr Flag kFlags[] = {
      {"-s", 0, 0},   {"-l", 1, 0},   {"-a", 2, 0},    {"-cs1", 3, 2},
      {"-cs2", 3, 1}, {"-cs3", 3, 0}, {"-csv", -1, 0},
  };
  for (const Flag& flag : kFlags) {
    if (std::strcmp(option, flag.text) != 0) continue;
    if (flag.sortMode < 0) {
      options.csv = true;
    } else {
      options.sortMode = flag.sortMode;
      options.callStackIndex = flag.callStackIndex;
    }
    return true;
  }
  if (std::strncmp(option, "-min", 4) == 0) {
    options.minBytes = OptionNumber(option + 4);
  } else if (std::strncmp(option, "-max", 4) == 0) {
    options.maxBytes = OptionNumber(option + 4);
  } else if (std::strncmp(option, "-f", 2) == 0) {
    options.lastFrames = OptionNumber(option + 2);
  } else {
    return false;
  }
  return true;
}

// memoryDumpCompressed [options] [file]: the options are the leading arguments that start with "-".
// An unknown option shows the help on the base's root logger and dumps nothing.
bool MemoryDumpCompressedCommand(const KaCommandArgs& args, const SmartPtr<KaLog>&) {
  DumpOptions options;
  int i = 0;
  for (; i < args.count && args.args[i][0] == '-'; ++i) {
    if (!ApplyOption(args.args[i], options)) {
      KaLog::Info(kaGetBase()->GetLog().Get(), "%s", kDumpCompressedHelp);
      return true;
    }
  }
  const char* file = i < args.count ? args.args[i] : options.csv ? "memorydump.csv" : "memorydump.txt";
  if (KaHeap* heap = kaGetHeap()) {
    heap->DumpCompressed(file, options.sortMode, options.callStackIndex, options.lastFrames, options.csv,
                         options.minBytes, options.maxBytes);
  }
  return true;
}

}  // namespace

void kaRegisterBuiltinCommands(KaCommandMgr& mgr) {
  mgr.Register("var", VarCommand, "var name [= value]", 0);
  mgr.Register("eventdef", EventDefCommand, "eventdef", 0);
  mgr.Register("memoryDump", MemoryDumpCommand, "memoryDump", 0);
  mgr.Register("memoryDumpCompressed", MemoryDumpCompressedCommand, "memoryDumpCompressed", 0);
}

}  // namespace ka_base
