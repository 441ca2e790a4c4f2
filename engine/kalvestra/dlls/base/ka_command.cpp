/*
 * Parses console lines into commands and runs them at once or queues them. Execute drives the
 * path: ParseCommand cuts one command from the line into a pool node, FindType looks up its name,
 * and the node is then run and released or put in m_queue. RunQueued later empties that queue. The
 * registry maps names to pooled types, and its keys point into those types, so an entry and its
 * type must be added and removed together.
 */
#include "ka_command.h"

#include <utility>

#include "ka_base.h"
#include "ka_log.h"

namespace ka_base {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char* SkipBlanks(char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// The end of a plain word: the first blank, ";" or the end of the text.
char* WordEnd(char* p) {
  while (*p != '\0' && *p != ';' && !IsBlank(*p)) ++p;
  return p;
}

// Cuts text to capacity - 1 characters into out.
void CopyCut(char* out, int capacity, const char* text) {
  if (text == nullptr) text = "";
  int length = 0;
  while (length < capacity - 1 && text[length] != '\0') ++length;
  std::memcpy(out, text, static_cast<size_t>(length));
  out[length] = '\0';
}

// Reads the command that starts at start into text (its own copy, each word ended in place) and
// args. Answers where the next command of the line starts, or null at the end of the line.
const char* ParseCommand(const char* start, char (&text)[KaCommandMgr::kMaxCommandText + 1],
                         KaCommandArgs& args) {
  CopyCut(text, sizeof text, start);
  args.count = 0;
  char* p = SkipBlanks(text);
  args.name = p;
  p = WordEnd(p);
  // What ended the last word: a blank (more may follow), ";" (the command ends) or the end.
  char stop = *p;
  // Moves on only when a character was there to overwrite; at the end of the text p must stay on
  // the terminator.
  if (stop != '\0') *p++ = '\0';
  while (stop != ';' && stop != '\0') {
    p = SkipBlanks(p);
    if (*p == '\0' || *p == ';') {
      stop = *p;
      if (stop != '\0') ++p;
      break;
    }
    char* arg;
    if (*p == '{') {
      arg = ++p;
      // Depth starts at 1 for the brace already passed. In "{a {b} c}" it goes 2, 1, 0, so the
      // argument is "a {b} c".
      for (int depth = 1; *p != '\0'; ++p) {
        if (*p == '{') {
          ++depth;
        } else if (*p == '}' && --depth == 0) {
          break;
        }
      }
      if (*p == '\0') {
        // Here stop still holds a blank, so the function answers null and the rest of the line is
        // dropped too.
        args.count = -1;
        break;
      }
      *p++ = '\0';
      // Acts as if a blank followed the brace, so "{a}b" gives the two arguments "a" and "b".
      stop = ' ';
    } else {
      arg = p;
      p = WordEnd(p);
      stop = *p;
      if (stop != '\0') *p++ = '\0';
    }
    // Past the last argument the command is dropped, but it is still read to its end so that the
    // commands after it run.
    if (args.count == KaCommandArgs::kMaxArgs) {
      // The 64th argument lands here; later ones match neither branch, so the count stays -2.
      args.count = -2;
    } else if (args.count >= 0) {
      args.args[args.count++] = arg;
    }
  }
  if (stop != ';') return nullptr;
  // The copy keeps the line's offsets. For "a 1;b", p ends at offset 4, just past the ";", and
  // start + 4 is "b".
  const char* next = start + (p - text);
  while (IsBlank(*next)) ++next;
  return *next != '\0' ? next : nullptr;
}

}  // namespace

KaCommandMgrInst::~KaCommandMgrInst() { Clear(); }

void KaCommandMgrInst::Clear() {
  for (ParsedCommand* command : m_queue) Release(command);
  m_queue.clear();
  m_types.clear();
  m_poolType.Clear();
  m_poolCmdNode.Clear();
  m_walked[0] = '\0';
}

// Cuts the name as Register does, so a long name still finds its entry, and names that share their
// first 31 characters are one command.
KaCommandMgrInst::CommandType* KaCommandMgrInst::FindType(const char* name) const {
  char key[kMaxName + 1];
  CopyCut(key, sizeof key, name);
  auto it = m_types.find(key);
  return it != m_types.end() ? it->second : nullptr;
}

void KaCommandMgrInst::Register(const char* name, KaCommandHandler handler, const char* help, int privilege) {
  CommandType* type = FindType(name);
  if (type == nullptr) {
    type = m_poolType.Alloc();
    if (type == nullptr) return;
    CopyCut(type->name, sizeof type->name, name);
    // The key is the type's own buffer, so the name must be filled in before this and never
    // rewritten while the entry exists.
    m_types.emplace(type->name, type);
  }
  CopyCut(type->help, sizeof type->help, help);
  type->handler = handler;
  type->privilege = privilege;
}

void KaCommandMgrInst::Unregister(const char* name) {
  CommandType* type = FindType(name);
  if (type == nullptr) return;
  // Erase first: the lookup compares against the name stored inside the type, which Free hands
  // back.
  m_types.erase(type->name);
  m_poolType.Free(type);
}

void KaCommandMgrInst::SetPrivilege(const char* name, int privilege) {
  if (CommandType* type = FindType(name)) type->privilege = privilege;
}

void KaCommandMgrInst::SetHelp(const char* name, const char* help) {
  if (CommandType* type = FindType(name)) CopyCut(type->help, sizeof type->help, help);
}

void KaCommandMgrInst::SetHandler(const char* name, KaCommandHandler handler) {
  if (CommandType* type = FindType(name)) type->handler = handler;
}

// Drops the logger reference so that a node waiting in the pool keeps no logger alive.
void KaCommandMgrInst::Release(ParsedCommand* command) {
  command->output.reset();
  m_poolCmdNode.Free(command);
}

bool KaCommandMgrInst::Execute(const char* text, uintptr_t context1, uintptr_t context2, int privilege,
                               SmartPtr<KaLog> output, int mode) {
  if (text == nullptr) return false;
  bool counted = false;
  bool first = true;
  for (const char* next = text; next != nullptr; first = false) {
    ParsedCommand* command = m_poolCmdNode.Alloc();
    if (command == nullptr) break;
    next = ParseCommand(next, command->text, command->args);
    CommandType* type = FindType(command->args.name);
    // Equal levels pass: a caller with privilege 1 runs a command of level 1 but not of level 2.
    if (type == nullptr || type->privilege > privilege) {
      Release(command);
      // A line whose first command may not run is refused as a whole.
      if (first) return false;
      continue;
    }
    if (command->args.count < 0) {
      if (output) {
        KaLog::Error(output.Get(),
                     command->args.count == -1 ? "Parameters format error\n" : "Too many parameters\n");
      }
      Release(command);
      continue;
    }
    command->handler = type->handler;
    command->args.privilege = privilege;
    command->args.context1 = context1;
    command->args.context2 = context2;
    command->output = output ? output : kaGetBase()->GetLog();
    if (mode == kRunNow) {
      if (command->handler != nullptr && command->handler(command->args, command->output)) counted = true;
      Release(command);
    } else if (static_cast<int>(m_queue.size()) < kMaxQueued) {
      if (mode == kQueueFront) {
        // Each command goes ahead of the one before it, so "a;b" queued this way runs b first.
        m_queue.push_front(command);
      } else {
        m_queue.push_back(command);
      }
      counted = true;
    } else {
      Release(command);
    }
  }
  return counted;
}

bool KaCommandMgrInst::ExecuteLine(const char* text, SmartPtr<KaLog> output, int mode) {
  return Execute(text, 0, 0, 0, std::move(output), mode);
}

void KaCommandMgrInst::RunQueued() {
  std::deque<ParsedCommand*> due;
  // Handlers may queue commands while this loop runs; those go into the emptied m_queue and don't
  // disturb the iteration.
  due.swap(m_queue);
  for (ParsedCommand* command : due) {
    if (command->handler != nullptr) command->handler(command->args, command->output);
    Release(command);
  }
}

bool KaCommandMgrInst::GiveCommand(TypeMap::const_iterator it, const char*& name, const char*& help,
                                   int& privilege) {
  if (it == m_types.end()) return false;
  const CommandType* type = it->second;
  // Keeps a copy rather than an iterator, so the walk can go on after this command is
  // unregistered.
  CopyCut(m_walked, sizeof m_walked, type->name);
  name = type->name;
  help = type->help;
  privilege = type->privilege;
  return true;
}

bool KaCommandMgrInst::GetFirstCommand(const char*& name, const char*& help, int& privilege) {
  return GiveCommand(m_types.begin(), name, help, privilege);
}

bool KaCommandMgrInst::GetNextCommand(const char*& name, const char*& help, int& privilege) {
  // Finds the first name above the last one given. After "a", removing "a" and adding "b" makes
  // "b" next.
  return GiveCommand(m_types.upper_bound(m_walked), name, help, privilege);
}

}  // namespace ka_base
