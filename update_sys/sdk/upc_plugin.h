// The launcher's plug-in interface, for writers of plug-ins. A plug-in is a native shared module
// (an ELF shared object for the launcher's machine) that the skin script loads by its path. The
// launcher calls its exported entry points and hands it an IUpcPlugin, through which the plug-in
// registers the callbacks it wants.
//
// Contract:
//  - "Startup" is required: it is called once after the module was loaded, with the plug-in's
//    interface. Answering false unloads the plug-in again at once (its "Shutdown" is not called).
//  - "Shutdown" is optional: it is called once when the launcher ends, after the launcher's own
//    shutdown and before the module is unloaded, in the order the plug-ins were loaded. A plug-in
//    unloaded by the script is not told.
//  - "OnStartGame" is called when the skin starts the game, before the game client starts.
//  - Every call comes from the launcher's window thread. The interface belongs to the launcher
//    and stays valid until "Shutdown" returns (or the plug-in is unloaded); never delete it.
//  - Each load of a module is a copy of its own: two plug-ins loaded from one file share nothing.
#pragma once

// A callback without arguments; its answer is not used.
typedef void (*UpcPluginCallback)();

class IUpcPlugin {
 protected:
  // The launcher owns the interface.
  virtual ~IUpcPlugin() = default;

 public:
  // Registers the callback of that name (exactly "OnStartGame"); registering it again replaces
  // the earlier function. False for any other name.
  virtual bool RegisterCallback(const char* name, UpcPluginCallback callback) = 0;
  // Removes the callback of that name (exactly "OnStartGame"); false for any other name.
  virtual bool UnregisterCallback(const char* name) = 0;
};

// The entry points a plug-in exports (C names, so the launcher finds them by these names).
typedef bool (*UpcPluginStartup)(IUpcPlugin* plugin);
typedef void (*UpcPluginShutdown)(IUpcPlugin* plugin);

// Marks a plug-in's entry point for export:  UPC_PLUGIN_EXPORT bool Startup(IUpcPlugin* plugin)
#define UPC_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
