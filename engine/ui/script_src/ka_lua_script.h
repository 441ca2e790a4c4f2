// KaScript: a script the script manager loaded and owns; KaLuaScript: one Lua state with the
// fixed set of libraries (ka_lua_compat.h) and the chunk loaded into it.
//
// Contract:
//  - The host reads the Lua state directly (GetState) to register native functions and to call
//    script functions. The state lives as long as the script; it is null only when Lua could not
//    make it, and Load then fails.
//  - A deferred Load leaves the compiled chunk on top of the stack for Run, which runs it once;
//    after Run the top of the stack is the error message of a failed run, and an empty stack
//    tells a clean one. Script errors never end the process.
//  - A script is used by one thread at a time.
#pragma once
#include <cstdint>

#include "ka_link_list.h"

struct lua_State;

namespace ka_script {

class KaScript {
 public:
  // Bytes of the name buffer, terminator included.
  static constexpr int kNameSize = 128;

  KaScript();
  // Unlinks the script from the list that holds it.
  virtual ~KaScript();

  KaScript(const KaScript&) = delete;
  KaScript& operator=(const KaScript&) = delete;

  // The name the manager gave, empty until then.
  const char* GetName() const { return m_name; }
  // Copies name, cut at kNameSize - 1 characters (null: empty).
  void SetName(const char* name);
  // The list node, whose object is the script.
  ka_base::KaLinkList& Node() { return m_node; }

 private:
  char m_name[kNameSize] = {};
  ka_base::KaLinkList m_node;
};

class KaLuaScript : public KaScript {
 public:
  // A new Lua state with base (coroutines, require, include), io, os, string, math, table and ext.
  KaLuaScript();
  // Closes the Lua state.
  ~KaLuaScript() override;

  // Compiles length bytes of buffer, which must have a NUL behind them. runNow: runs the chunk
  // at once, its text serving as the chunk's name; an error is reported the way lua_dobuffer
  // reports it and leaves nothing on the stack. Otherwise the chunk, named "?", is only compiled
  // and waits on top of the stack for Run; a compile error leaves Lua's message there. True when
  // Lua reported no error.
  bool Load(const char* buffer, int32_t length, bool runNow);
  // Runs a chunk a deferred Load left, once; its results are dropped. An error is logged as
  // "Execute script error : <message>\n" and its message stays on the stack.
  void Run();

  lua_State* GetState() const { return m_state; }
  // Whether a deferred Load left a chunk that Run has not run yet.
  bool IsPending() const { return m_pending; }

 private:
  lua_State* m_state = nullptr;
  bool m_pending = false;
};

}  // namespace ka_script
