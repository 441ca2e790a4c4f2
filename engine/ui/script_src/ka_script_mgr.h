// KaScriptMgr: the engine "KaScriptMgr" through which the system loads and runs its scripts. The
// base creates it by class name from [base.engine] and starts it with its configuration, whose
// section [script] names the language ("lua", the only one) and whether failed loads are logged
// (log). The host finds it by name in the base's engine list, installs the file hooks, loads the
// skin script without running it, registers its native functions into the script's Lua state,
// runs it, and releases it at the end.
//
// Contract:
//  - The manager owns every script it loaded: the host keeps the pointer LoadScript or
//    LoadScriptFile answered and gives it back through ReleaseScript; scripts still held at
//    Shutdown are deleted there. A script that failed to load is deleted before the load answers.
//  - Failures answer null and, with the log flag, write a line to the root logger at error
//    priority; script errors never end the process.
//  - The manager asks for no ticks, takes no lock and starts no thread: it is used on the thread
//    that initialises and releases the base.
#pragma once
#include <cstdint>

#include "ka_engine.h"
#include "ka_link_list.h"
#include "ka_lua_script.h"
#include "ka_script_file.h"

namespace ka_base {
class KaArchive;
class KaIni;
}  // namespace ka_base

namespace ka_script {

class KaScriptMgr : public ka_base::KaEngine {
  KA_OBJECT_DECLARE(KaScriptMgr)

 public:
  // Languages: Lua, or none accepted yet.
  static constexpr uint8_t kLanguageLua = 0;
  static constexpr uint8_t kLanguageNone = 255;

  // Named "KaScriptMgr", no language, log flag clear, no scripts.
  KaScriptMgr();
  // Unlinks the list of scripts (Shutdown has deleted them).
  ~KaScriptMgr() override;

  // Reads [script]: language must be exactly "lua" ("KaScriptMgr Init Failed: Read Ini Error\n"
  // when it is missing, "KaScriptMgr Init Failed: Unknown Script Type\n" when it is another, each
  // written into error, bounded by errorSize); log sets the log flag.
  bool Startup(ka_base::KaIni* config, char* error, int32_t errorSize) override;
  // Deletes every script still held, then logs "script engine shutdown Ok\n" at info priority.
  void Shutdown() override;
  // Takes two arguments and answers true; reserved, nothing calls it.
  virtual bool Reserved(void* first, void* second);

  // A new script from the rest of a loading stream (which stays open and the caller's), named
  // name (cut at 127 characters), run at once when runNow, else compiled for a later Run. A null
  // stream fails the assertion "pArc!=NULL".
  KaLuaScript* LoadScript(ka_base::KaArchive* pArc, const char* name, bool runNow);
  // The same from a file opened through the base's file system; the script is named by path.
  KaLuaScript* LoadScriptFile(const char* path, bool runNow);
  // Deletes a script this manager loaded; null is ignored.
  void ReleaseScript(KaScript* script);
  // Installs the process-wide read and free hooks for included files (null: the file system).
  static void SetFileHooks(ScriptReadHook read, ScriptFreeHook release);

  // The accepted language (kLanguageNone until Startup accepts one) and the log flag.
  uint8_t GetLanguage() const { return m_language; }
  bool GetLogFlag() const { return m_log; }

 private:
  // Reads the rest of the archive (null: none) into a new script and lists it under name; null
  // (script deleted) when it cannot be read or Load fails, logged with Lua's message when
  // withMessage and Lua compiled it.
  KaLuaScript* LoadArchive(ka_base::KaArchive* archive, const char* name, bool runNow, bool withMessage);
  // Logs one failure line when the log flag is set.
  [[gnu::format(printf, 2, 3)]] void Report(const char* fmt, ...);

  uint8_t m_language = kLanguageNone;
  bool m_log = false;
  ka_base::KaLinkList m_scripts;
};

}  // namespace ka_script
