// The plug-ins of the plug-in host's tests, built from the public interface alone. One source
// gives every variant; compile definitions choose what a variant does:
//   PLUGIN_TAG         the name its journal lines start with
//   PLUGIN_REFUSES     "Startup" answers false
//   PLUGIN_CALLBACK    "Startup" registers "OnStartGame" (after trying a wrong letter case, and
//                      twice, so the second function is the one kept)
//   PLUGIN_SHUTDOWN    exports "Shutdown"
//   PLUGIN_DEPENDENCY  needs a library of its own at load time
// Each event is appended to "plugin_journal.txt" in the current directory, also the module's own
// load and unload (its static object's constructor and destructor), so the test sees the order.
#include <cstdarg>
#include <cstdio>

#include "upc_plugin.h"

namespace {

void Journal(const char* format, ...) {
  std::FILE* file = std::fopen("plugin_journal.txt", "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s ", PLUGIN_TAG);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file, format, arguments);
  va_end(arguments);
  std::fputc('\n', file);
  std::fclose(file);
}

struct LoadMark {
  LoadMark() { Journal("load"); }
  ~LoadMark() { Journal("unload"); }
} g_mark;

// Counts the starts this copy of the module saw: a second load that shared the first's copy
// would count 2.
int g_startups = 0;
IUpcPlugin* g_plugin = nullptr;

[[maybe_unused]] void FirstCallback() { Journal("startgame first"); }
[[maybe_unused]] void SecondCallback() { Journal("startgame second"); }

}  // namespace

#ifdef PLUGIN_DEPENDENCY
extern "C" int upc_test_dependency();
#endif

UPC_PLUGIN_EXPORT bool Startup(IUpcPlugin* plugin) {
  ++g_startups;
  g_plugin = plugin;
#ifdef PLUGIN_DEPENDENCY
  Journal("dependency %d", upc_test_dependency());
#endif
#ifdef PLUGIN_CALLBACK
  const bool lower = plugin->RegisterCallback("onstartgame", &FirstCallback);
  const bool first = plugin->RegisterCallback("OnStartGame", &FirstCallback);
  const bool second = plugin->RegisterCallback("OnStartGame", &SecondCallback);
  const bool wrongUnregister = plugin->UnregisterCallback("OnStart");
  Journal("startup %d %d %d %d count=%d", lower, first, second, wrongUnregister, g_startups);
#else
  Journal("startup count=%d", g_startups);
#endif
#ifdef PLUGIN_REFUSES
  return false;
#else
  return true;
#endif
}

#ifdef PLUGIN_SHUTDOWN
UPC_PLUGIN_EXPORT void Shutdown(IUpcPlugin* plugin) { Journal("shutdown %s", plugin == g_plugin ? "same" : "other"); }
#endif
