// Console commands: a registry of named commands, each with a handler, a help text and a
// privilege level, and the running of command lines against it.
//
// A line holds commands separated by ";". A command is a name and up to 63 arguments separated by
// blanks (space, tab, line feed, carriage return); an argument that starts with "{" runs to the
// matching "}" (braces nest, the outer pair is not part of it, and blanks and ";" inside belong to
// the argument). Each command is read from at most 2047 characters of the line.
//
// A command runs only when its name is registered and its privilege is not above the caller's; a
// command that fails this is skipped silently, and when it is the first of its line nothing of the
// line runs. A command with an unclosed brace or with 64 or more arguments is reported to the
// caller's logger ("Parameters format error\n", "Too many parameters\n") and dropped.
//
// Commands run at once (mode 0) or are queued (mode 1 at the front, any other mode at the back) to
// run at the next RunQueued; the queue holds at most kMaxQueued commands, and a command that finds
// it full is dropped without a word.
//
// Concurrency: none. The base registers, executes and runs queued commands on the thread that ticks
// it.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>

#include "ka_block_pool.h"
#include "ka_smart_ptr.h"

namespace ka_base {

class KaLog;

// What a handler receives for one command.
struct KaCommandArgs {
  static constexpr int kMaxArgs = 63;
  // Arguments given; -1 marks a format error and -2 too many arguments (handlers never see those).
  int count = 0;
  // The command's name as written (at most 2047 characters).
  const char* name = "";
  // The arguments, without the outer braces of a braced one.
  const char* args[kMaxArgs] = {};
  // The privilege the command was run with, and the two context words its caller passed.
  int privilege = 0;
  uintptr_t context1 = 0;
  uintptr_t context2 = 0;
};

// A command's handler; output is the logger its text goes to (it may be empty). Its answer counts
// the command as done when it runs at once.
using KaCommandHandler = bool (*)(const KaCommandArgs& args, const SmartPtr<KaLog>& output);

// The console-command interface the base offers (KaBase::GetCommandMgr).
class KaCommandMgr {
 public:
  // How Execute runs the commands of a line.
  static constexpr int kRunNow = 0;
  static constexpr int kQueueFront = 1;
  static constexpr int kQueueBack = 2;

  // The longest name and help text a command keeps; longer ones are cut.
  static constexpr int kMaxName = 31;
  static constexpr int kMaxHelp = 127;
  // Characters of a line one command is read from.
  static constexpr int kMaxCommandText = 2047;
  // Commands the queue holds.
  static constexpr int kMaxQueued = 20;

  virtual ~KaCommandMgr() = default;

  // Nothing to prepare; the base calls it once after creating the manager.
  virtual void Init() = 0;
  // Releases every command and every queued command. The manager can be used again afterwards.
  virtual void Clear() = 0;
  // Registers name (cut to kMaxName characters) with its handler, help (cut to kMaxHelp; null is
  // empty) and privilege. A name registered again takes the new handler, help and privilege.
  virtual void Register(const char* name, KaCommandHandler handler, const char* help, int privilege) = 0;
  // Removes the command; an unknown name does nothing. Commands of it already queued still run.
  virtual void Unregister(const char* name) = 0;
  // Change one field of a registered command; an unknown name does nothing.
  virtual void SetPrivilege(const char* name, int privilege) = 0;
  virtual void SetHelp(const char* name, const char* help) = 0;
  virtual void SetHandler(const char* name, KaCommandHandler handler) = 0;
  // Runs or queues every command of text with the caller's privilege. A command's output is output,
  // or the base's root logger when output is empty. True when at least one command ran with a true
  // answer or was queued.
  virtual bool Execute(const char* text, uintptr_t context1, uintptr_t context2, int privilege,
                       SmartPtr<KaLog> output, int mode) = 0;
  // Execute(text, 0, 0, privilege 0, output, mode).
  virtual bool ExecuteLine(const char* text, SmartPtr<KaLog> output, int mode) = 0;
  // Runs the queued commands in queue order and empties the queue; their answers are not used.
  // Commands queued meanwhile wait for the next call.
  virtual void RunQueued() = 0;
  // The commands in name order (byte order): the first, then the one after the last given. False
  // when there is none (more). The texts stay valid until the command is changed or removed.
  virtual bool GetFirstCommand(const char*& name, const char*& help, int& privilege) = 0;
  virtual bool GetNextCommand(const char*& name, const char*& help, int& privilege) = 0;
};

// The command manager the base creates and owns.
class KaCommandMgrInst : public KaCommandMgr {
 public:
  KaCommandMgrInst() = default;
  // Releases what Clear releases.
  ~KaCommandMgrInst() override;

  KaCommandMgrInst(const KaCommandMgrInst&) = delete;
  KaCommandMgrInst& operator=(const KaCommandMgrInst&) = delete;

  void Init() override {}
  void Clear() override;
  void Register(const char* name, KaCommandHandler handler, const char* help, int privilege) override;
  void Unregister(const char* name) override;
  void SetPrivilege(const char* name, int privilege) override;
  void SetHelp(const char* name, const char* help) override;
  void SetHandler(const char* name, KaCommandHandler handler) override;
  bool Execute(const char* text, uintptr_t context1, uintptr_t context2, int privilege,
               SmartPtr<KaLog> output, int mode) override;
  bool ExecuteLine(const char* text, SmartPtr<KaLog> output, int mode) override;
  void RunQueued() override;
  bool GetFirstCommand(const char*& name, const char*& help, int& privilege) override;
  bool GetNextCommand(const char*& name, const char*& help, int& privilege) override;

  // Commands waiting in the queue.
  int QueuedCount() const { return static_cast<int>(m_queue.size()); }

 private:
  struct CommandType {
    char name[kMaxName + 1];
    char help[kMaxHelp + 1];
    KaCommandHandler handler;
    int privilege;
  };
  // One command of a line, parsed into its own copy of the text.
  // It keeps the handler it was accepted with, so that a queued command runs even when its
  // command is changed or removed before the queue runs.
  struct ParsedCommand {
    KaCommandHandler handler;
    KaCommandArgs args;
    char text[kMaxCommandText + 1];
    SmartPtr<KaLog> output;
  };
  struct NameLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
  };
  using TypeMap = std::map<const char*, CommandType*, NameLess>;

  CommandType* FindType(const char* name) const;
  bool GiveCommand(TypeMap::const_iterator it, const char*& name, const char*& help, int& privilege);
  void Release(ParsedCommand* command);

  KaBlockPool<CommandType, 20> m_poolType;
  KaBlockPool<ParsedCommand, 20> m_poolCmdNode;
  TypeMap m_types;                     // keys are the types' own names
  std::deque<ParsedCommand*> m_queue;  // front runs first
  char m_walked[kMaxName + 1] = {};    // the name the last GetFirst/GetNextCommand gave
};

// Registers the base's four built-in commands on mgr, each with privilege 0:
//  "var name [= value]"  lists, shows and sets engine variables of the base's registry;
//  "eventdef"            "eventdef exportset <event set> <file>" writes an event set's definitions;
//  "memoryDump"          "memoryDump [file]" writes the heap's live blocks ("memorydump.txt");
//  "memoryDumpCompressed" writes them grouped by allocation site ("memoryDumpCompressed -x" for the
//                        options).
void kaRegisterBuiltinCommands(KaCommandMgr& mgr);

}  // namespace ka_base
