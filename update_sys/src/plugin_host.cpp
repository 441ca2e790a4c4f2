#include "plugin_host.h"

#include <cstring>

namespace {

constexpr const char kOnStartGame[] = "OnStartGame";

// The listed plug-ins, in load order. The head only links: destroying it at exit leaves any
// plug-in still listed alone and loaded, and never calls into a module at that late point.
ka_base::KaLinkList g_plugins;

CUpcPlugin* FirstPlugin() { return g_plugins.IsAlone() ? nullptr : g_plugins.Next()->Object<CUpcPlugin>(); }

}  // namespace

CUpcPlugin::CUpcPlugin(const char* fileName) : m_fileName(fileName != nullptr ? fileName : ""), m_node(this) {}

CUpcPlugin::~CUpcPlugin() { m_node.Remove(); }

bool CUpcPlugin::RegisterCallback(const char* name, UpcPluginCallback callback) {
  if (name == nullptr || std::strcmp(name, kOnStartGame) != 0) return false;
  m_onStartGame = callback;
  return true;
}

bool CUpcPlugin::UnregisterCallback(const char* name) {
  if (name == nullptr || std::strcmp(name, kOnStartGame) != 0) return false;
  m_onStartGame = nullptr;
  return true;
}

bool LoadPluginFile(const char* path) {
  if (path == nullptr) return false;
  auto* plugin = new CUpcPlugin(path);
  bool started = plugin->GetDll().LoadFile(path);
  if (started) {
    auto startup = reinterpret_cast<UpcPluginStartup>(GetProcAddressDirectly(plugin->GetDll().GetModule(), "Startup"));
    started = startup != nullptr && startup(plugin);
  }
  if (!started) {
    delete plugin;
    return false;
  }
  g_plugins.AddTail(&plugin->GetNode());
  return true;
}

void UnloadPluginFile(const char* fileName) {
  if (fileName == nullptr) return;
  for (ka_base::KaLinkList* node = g_plugins.Next(); node != &g_plugins; node = node->Next()) {
    auto* plugin = node->Object<CUpcPlugin>();
    if (plugin->GetFileName() == fileName) {
      delete plugin;
      return;
    }
  }
}

void NotifyPluginsStartGame() {
  for (ka_base::KaLinkList* node = g_plugins.Next(); node != &g_plugins; node = node->Next()) {
    if (UpcPluginCallback callback = node->Object<CUpcPlugin>()->GetStartGameCallback()) callback();
  }
}

void ShutdownPlugins() {
  while (CUpcPlugin* plugin = FirstPlugin()) {
    auto shutdown = reinterpret_cast<UpcPluginShutdown>(GetProcAddressDirectly(plugin->GetDll().GetModule(), "Shutdown"));
    if (shutdown != nullptr) shutdown(plugin);
    delete plugin;
  }
}
