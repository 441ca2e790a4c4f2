/*
 * Starts the script engine from its configuration, turns streams or files into scripts and keeps
 * them on a linked list. Startup must accept the language before a load can succeed, since both
 * loaders refuse otherwise. They share LoadArchive, which reads the bytes, has the new script load
 * them and lists it only on success. Shutdown deletes what is still on the list.
 */
#include "ka_script_mgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "ka_archive.h"
#include "ka_assert.h"
#include "ka_file.h"
#include "ka_ini.h"
#include "ka_log.h"
#include "ka_lua_compat.h"

namespace ka_script {

namespace {

constexpr const char* kSection = "script";

// Text too long for the buffer is cut and still NUL-terminated; a null or zero-sized buffer is
// left alone.
void WriteError(char* error, int32_t errorSize, const char* text) {
  if (error && errorSize > 0) std::snprintf(error, static_cast<size_t>(errorSize), "%s", text);
}

const char* Printable(const char* text) { return text ? text : ""; }

}  // namespace

KA_OBJECT_IMPLEMENT(KaScriptMgr, ka_base::KaEngine, nullptr, nullptr)

KaScriptMgr::KaScriptMgr() {
  std::memset(m_name, 0, sizeof m_name);
  std::strcpy(m_name, "KaScriptMgr");
}

KaScriptMgr::~KaScriptMgr() { m_scripts.Remove(); }

bool KaScriptMgr::Startup(ka_base::KaIni* config, char* error, int32_t errorSize) {
  const char* language = config ? config->GetValue(kSection, "language") : nullptr;
  if (!language) {
    WriteError(error, errorSize, "KaScriptMgr Init Failed: Read Ini Error\n");
    return false;
  }
  if (std::strcmp(language, "lua") != 0) {
    // Drops a language accepted by an earlier Startup, so later loads are refused.
    m_language = kLanguageNone;
    WriteError(error, errorSize, "KaScriptMgr Init Failed: Unknown Script Type\n");
    return false;
  }
  m_language = kLanguageLua;
  // Read last, so a failed Startup leaves the log flag as it was.
  config->GetBool(kSection, "log", m_log);
  return true;
}

void KaScriptMgr::Shutdown() {
  // The list is circular with m_scripts as its head, so an empty list ends the loop at once.
  ka_base::KaLinkList* node = m_scripts.Next();
  while (node != &m_scripts) {
    // Taken before the delete, because the node belongs to the script being destroyed.
    ka_base::KaLinkList* next = node->Next();
    delete node->Object<KaScript>();
    node = next;
  }
  ka_base::KaLog::Info(ka_base::GetEngineLog(), "script engine shutdown Ok\n");
}

bool KaScriptMgr::Reserved(void*, void*) { return true; }

void KaScriptMgr::Report(const char* fmt, ...) {
  ka_base::KaLog* log = ka_base::GetEngineLog();
  if (!m_log || !log) return;
  va_list args;
  va_start(args, fmt);
  log->LogV(3, fmt, args);
  va_end(args);
}

KaLuaScript* KaScriptMgr::LoadArchive(ka_base::KaArchive* archive, const char* name, bool runNow,
                                      bool withMessage) {
  int32_t length = 0;
  char* buffer = archive ? kaReadScriptArchive(*archive, &length) : nullptr;
  KaLuaScript* script = buffer ? new (std::nothrow) KaLuaScript() : nullptr;
  // A failed read or allocation leaves script null, so Load is not reached and the failure is
  // logged without Lua's message.
  if (!script || !script->Load(buffer, length, runNow)) {
    if (script && withMessage) {
      Report("Script [%s] loaded error: invalid script : %s\n", Printable(name),
             script->GetState() ? kaLuaErrorText(script->GetState()) : "");
    } else {
      Report("Script [%s] loaded error: invalid script\n", Printable(name));
    }
    // Either pointer may be null here, which delete ignores.
    delete script;
    delete[] buffer;
    return nullptr;
  }
  delete[] buffer;
  // Listing and naming follow Load, so a chunk that is run at once executes before its script is
  // on the list or carries its name.
  m_scripts.AddTail(&script->Node());
  script->SetName(name);
  return script;
}

KaLuaScript* KaScriptMgr::LoadScript(ka_base::KaArchive* pArc, const char* name, bool runNow) {
  if (pArc == nullptr) ka_base::kaAssertReport("pArc!=NULL", __FILE__, __LINE__);
  if (m_language != kLanguageLua) {
    Report("Script [%s] loaded error: unknown script type\n", Printable(name));
    return nullptr;
  }
  // The final false keeps Lua's message out of the failure line, whereas LoadScriptFile asks for
  // it.
  return LoadArchive(pArc, name, runNow, false);
}

KaLuaScript* KaScriptMgr::LoadScriptFile(const char* path, bool runNow) {
  if (m_language != kLanguageLua) {
    Report("Script [%s] loaded error: unknown script type\n", Printable(path));
    return nullptr;
  }
  ka_base::KaFile* fs = ka_base::kaGetBaseFileSystem();
  // A missing file system, a null path and a failed open all become a null archive, which
  // LoadArchive reports as a failed load.
  ka_base::KaArchive* archive = fs && path ? fs->OpenArchive(path, 0, nullptr) : nullptr;
  KaLuaScript* script = LoadArchive(archive, path, runNow, true);
  if (archive) fs->ReleaseArchive(archive);
  return script;
}

void KaScriptMgr::ReleaseScript(KaScript* script) { delete script; }

void KaScriptMgr::SetFileHooks(ScriptReadHook read, ScriptFreeHook release) { kaSetScriptFileHooks(read, release); }

}  // namespace ka_script
