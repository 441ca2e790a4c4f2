/*
 * Opens a file in two steps: open makes the descriptor, then fdopen wraps it in a stream. The mode
 * text is parsed once, and the result drives the checks, the open flags and the stream's own mode.
 * Refusals go through Refuse, which fills the optional error and answers null.
 */
#include "platform/stdio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

struct StdioMode {
  char kind = 0;  // 'r', 'w' or 'a'
  bool update = false;
};

// "rb+" and "r+b" parse alike, while a second "+" is refused. On false, parsed may be partly
// filled.
bool ParseStdioMode(const char* mode, StdioMode& parsed) {
  if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
  parsed.kind = mode[0];
  for (const char* c = mode + 1; *c != '\0'; ++c) {
    if (*c == '+') {
      if (parsed.update) return false;
      parsed.update = true;
    } else if (*c != 'b' && *c != 't') {
      return false;
    }
  }
  return true;
}

std::FILE* Refuse(FileError reason, FileError* error) {
  if (error != nullptr) *error = reason;
  return nullptr;
}

}  // namespace

std::FILE* OpenStdioFile(const char* name, const char* mode, FileError* error) {
  StdioMode parsed;
  std::string path;
  if (!ParseStdioMode(mode, parsed) || !ResolvePath(name, path)) return Refuse(FileError::kBadName, error);
  const bool writing = parsed.kind != 'r' || parsed.update;
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Refuse(FileError::kOther, error);
  // Tested before open, because root could open the file despite its mode and O_TRUNC would then
  // empty it.
  if (writing && exists && (st.st_mode & S_IWUSR) == 0) return Refuse(FileError::kReadOnly, error);

  int flags = O_CLOEXEC | (parsed.update ? O_RDWR : (writing ? O_WRONLY : O_RDONLY));
  if (parsed.kind == 'w') flags |= O_CREAT | O_TRUNC;
  if (parsed.kind == 'a') flags |= O_CREAT | O_APPEND;
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return Refuse(FileErrorFromSystem(errno), error);
  const char* streamMode = parsed.kind == 'r'   ? (parsed.update ? "rb+" : "rb")
                           : parsed.kind == 'w' ? (parsed.update ? "wb+" : "wb")
                                                : (parsed.update ? "ab+" : "ab");
  std::FILE* stream = fdopen(fd, streamMode);
  if (stream == nullptr) {
    // fdopen owns the descriptor only when it succeeds.
    close(fd);
    return Refuse(FileError::kOther, error);
  }
  if (error != nullptr) *error = FileError::kNone;
  return stream;
}

}  // namespace platform
