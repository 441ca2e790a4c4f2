// The plug-ins the skin script loads: native modules (upc_plugin.h) loaded from memory, started
// with their interface, told when the game starts and shut down when the launcher ends.
//
// Contract:
//  - Everything runs on the window thread; ShutdownPlugins runs as the launcher's last step, on
//    the thread that ends it, once the window and the update thread are gone. Nothing is locked.
//  - The plug-ins are kept in the order they were loaded. A plug-in is known by the path it was
//    loaded with, compared byte for byte (also in letter case).
#pragma once
#include <string>

#include "dll_mem.h"
#include "ka_link_list.h"
#include "upc_plugin.h"

// One loaded plug-in: its module, the path it came from and its callback.
class CUpcPlugin : public IUpcPlugin {
 public:
  explicit CUpcPlugin(const char* fileName);
  // Leaves the plug-in list and unloads the module.
  ~CUpcPlugin() override;
  CUpcPlugin(const CUpcPlugin&) = delete;
  CUpcPlugin& operator=(const CUpcPlugin&) = delete;

  bool RegisterCallback(const char* name, UpcPluginCallback callback) override;
  bool UnregisterCallback(const char* name) override;

  UpcPluginCallback GetStartGameCallback() const { return m_onStartGame; }
  CDllMem& GetDll() { return m_dll; }
  const std::string& GetFileName() const { return m_fileName; }
  ka_base::KaLinkList& GetNode() { return m_node; }

 private:
  UpcPluginCallback m_onStartGame = nullptr;
  CDllMem m_dll;
  std::string m_fileName;
  ka_base::KaLinkList m_node;
};

// Loads the module at path, calls its "Startup" and, when that answers true, lists the plug-in.
// False when the file is no loadable module, has no "Startup" or "Startup" refused; nothing is
// listed or loaded then.
bool LoadPluginFile(const char* path);
// Unloads the first listed plug-in loaded with exactly that path, without calling its
// "Shutdown"; nothing when none is.
void UnloadPluginFile(const char* fileName);
// Calls the "OnStartGame" callback of every listed plug-in that registered one, in list order.
void NotifyPluginsStartGame();
// Calls each listed plug-in's "Shutdown" (when it exports one), in list order, unloading each
// right after; the list is then empty.
void ShutdownPlugins();
