/*
 * Turns a command line into an argument vector, checks the program file and spawns it.
 * StartProcess only splits its text; StartProcessWithArguments does the rest, and spawns only
 * after the file and directory have passed. The pids of spawned children go into one list guarded
 * by startedLock, from which ended children are dropped before each spawn and by
 * ReapStartedProcesses.
 */
#include "platform/process_start.h"

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/elf_machine.h"
#include "platform/files.h"

extern char** environ;

namespace platform {
namespace {

std::mutex startedLock;
std::vector<pid_t> started;  // children not yet reaped, under startedLock

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the program name: to the first blank outside quotes, quotes dropped.
const char* ReadProgramWord(const char* p, std::string& word) {
  bool quoted = false;
  for (; *p != '\0' && (quoted || !IsBlank(*p)); ++p) {
    if (*p == '"') {
      quoted = !quoted;
    } else {
      word += *p;
    }
  }
  return p;
}

// Reads one argument word by the backslash and quote rules.
const char* ReadArgumentWord(const char* p, std::string& word) {
  bool quoted = false;
  while (*p != '\0' && (quoted || !IsBlank(*p))) {
    if (*p == '\\') {
      size_t slashes = 0;
      while (*p == '\\') {
        ++slashes;
        ++p;
      }
      if (*p == '"') {
        // Three backslashes and a quote give 3 / 2 = 1 backslash and, 3 being odd, a literal
        // quote. After two, the quote is left unread for the next pass, which toggles quoting.
        word.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          word += '"';
          ++p;
        }
      } else {
        word.append(slashes, '\\');
      }
      continue;
    }
    if (*p == '"') {
      // A doubled quote adds one quote and leaves quoting on, so blanks after it still belong to
      // the word.
      if (quoted && p[1] == '"') {
        word += '"';
        p += 2;
        continue;
      }
      quoted = !quoted;
      ++p;
      continue;
    }
    word += *p++;
  }
  return p;
}

// Reads the file's first bytes and checks what the loader would check before mapping it.
bool CheckElf(int fd, off_t size) {
  Elf64_Ehdr header;
  if (size < static_cast<off_t>(sizeof header) || pread(fd, &header, sizeof header, 0) != sizeof header) {
    return false;
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_machine != kThisElfMachine ||
      (header.e_type != ET_EXEC && header.e_type != ET_DYN) || header.e_phentsize != sizeof(Elf64_Phdr) ||
      header.e_phnum == 0) {
    return false;
  }
  // A huge e_phoff could wrap this sum round to a small number, so the test below also checks
  // e_phoff by itself.
  const uint64_t tableEnd = header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
  if (header.e_phoff > static_cast<uint64_t>(size) || tableEnd > static_cast<uint64_t>(size)) {
    return false;
  }
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (pread(fd, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment)) !=
        sizeof segment) {
      return false;
    }
    // p_offset is compared first, so the subtraction cannot go below zero; adding offset and size
    // instead could overflow.
    if (segment.p_type == PT_LOAD &&
        (segment.p_offset > static_cast<uint64_t>(size) ||
         segment.p_filesz > static_cast<uint64_t>(size) - segment.p_offset)) {
      return false;
    }
  }
  return true;
}

// The caller holds startedLock. Waits for the listed pids one by one, leaving the process's other
// children alone. Zero means still running; a pid or an error both drop the entry. The last entry
// fills the gap, so i stays put to look at it next.
void ReapLocked() {
  for (size_t i = 0; i < started.size();) {
    int status = 0;
    if (waitpid(started[i], &status, WNOHANG) != 0) {
      started[i] = started.back();
      started.pop_back();
    } else {
      ++i;
    }
  }
}

int StartErrorOf(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return kStartFileNotFound;
    case EACCES:
    case EPERM:
      return kStartAccessDenied;
    case ENOEXEC:
    case ELIBBAD:
      return kStartBadFormat;
    default:
      return kStartFailed;
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* text, bool firstWordIsProgram) {
  std::vector<std::string> words;
  const char* p = text;
  if (firstWordIsProgram) {
    std::string word;
    p = ReadProgramWord(p, word);
    // Pushed even when empty: " -copynew" gives "" and "-copynew", and StartProcessWithArguments
    // later puts the program's path in the empty place.
    words.push_back(word);
  }
  while (true) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0') break;
    std::string word;
    p = ReadArgumentWord(p, word);
    words.push_back(word);
  }
  return words;
}

bool IsRunnableProgram(const char* program) {
  std::string path;
  if (!ResolvePath(program, path)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  const bool runnable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && CheckElf(fd, status.st_size);
  close(fd);
  return runnable;
}

bool StartProcess(const char* program, const char* commandLine, const char* directory, int* error) {
  return StartProcessWithArguments(program, SplitCommandLine(commandLine != nullptr ? commandLine : "", true),
                                   directory, error);
}

bool StartProcessWithArguments(const char* program, std::vector<std::string> arguments, const char* directory,
                               int* error) {
  int failure = 0;
  std::string path;
  struct stat status;
  if (!ResolvePath(program, path) || stat(path.c_str(), &status) != 0) {
    failure = kStartFileNotFound;
  } else if (!S_ISREG(status.st_mode) || access(path.c_str(), X_OK) != 0) {
    failure = kStartAccessDenied;
  } else if (!IsRunnableProgram(program)) {
    failure = kStartBadFormat;
  }
  std::string dir;
  if (failure == 0 && directory != nullptr && !ResolvePath(directory, dir)) failure = kStartFileNotFound;
  if (failure != 0) {
    if (error != nullptr) *error = failure;
    return false;
  }

  if (arguments.empty()) arguments.emplace_back();
  if (arguments[0].empty()) arguments[0] = path;
  std::vector<char*> argv;
  // argv points into the strings of arguments, which must stay unchanged until the spawn returns.
  for (std::string& word : arguments) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The directory changes in the child only; the parent, whose threads share one current
  // directory, keeps its own.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  // Held until the new pid is listed, since other threads may be reaping or starting at the same
  // time.
  std::lock_guard<std::mutex> guard(startedLock);
  ReapLocked();
  pid_t child = 0;
  // posix_spawn returns the error number itself, so StartErrorOf gets result and not errno.
  const int result = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    if (error != nullptr) *error = StartErrorOf(result);
    return false;
  }
  started.push_back(child);
  return true;
}

void ReapStartedProcesses() {
  std::lock_guard<std::mutex> guard(startedLock);
  ReapLocked();
}

}  // namespace platform
