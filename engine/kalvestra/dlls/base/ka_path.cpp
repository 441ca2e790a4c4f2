/*
 * Splits, joins and tests path texts by scanning characters. FindParts locates the boundaries for
 * SplitPath and GetPathExtension, and CopyPart moves each piece into a bounded buffer. KaPathParts
 * runs SplitPath into its own members and then lowers them, so its getters see only lower-case
 * text. MakePath goes the other way through AppendCut, whose calls share one running count.
 * IsPathRoot and kaIsSafeRelativePath do their own scans.
 */
#include "ka_path.h"

#include <cstring>

#include "ka_assert.h"

namespace ka_base {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Copies count characters of text into buffer, cut to its size, and terminates it.
void CopyPart(char* buffer, int size, const char* text, size_t count) {
  if (buffer == nullptr || size <= 0) return;
  // size is at least 1 here, so the subtraction can't wrap; a size of 1 leaves room for the
  // terminator alone.
  size_t room = static_cast<size_t>(size) - 1;
  if (count > room) count = room;
  memcpy(buffer, text, count);
  buffer[count] = '\0';
}

// Where the parts of a path begin: the directory after the drive, the file name after the last
// separator, the extension's dot (null when there is none).
struct PartBounds {
  const char* directory;
  const char* name;
  const char* dot;
};

// Returns pointers into path, so they hold only while path does. "C:\maps\a.b.txt" gives directory
// at index 2, name at 8 and dot at 11.
PartBounds FindParts(const char* path) {
  PartBounds bounds;
  // Testing path[0] first keeps the empty path from being read past its terminator.
  bounds.directory = path[0] != '\0' && path[1] == ':' ? path + 2 : path;
  bounds.name = bounds.directory;
  for (const char* c = bounds.directory; *c != '\0'; ++c) {
    if (IsSeparator(*c)) bounds.name = c + 1;
  }
  // Searching from the name keeps a directory's dots out: "a.b\c" has no extension. ".cfg" has an
  // empty name and the extension "cfg".
  bounds.dot = strrchr(bounds.name, '.');
  return bounds;
}

// Appends text to the buffer of MakePath, keeping room for the terminator.
void AppendCut(char* path, int size, size_t& used, const char* text) {
  // Stops at used == size - 1; once full, later calls add nothing, so a cut result is still a
  // prefix of the whole path.
  for (; *text != '\0' && used + 1 < static_cast<size_t>(size); ++text) path[used++] = *text;
}

// Bytes outside 'A' to 'Z' stay as they are, whatever the locale.
void LowerAscii(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

}  // namespace

bool IsPathRoot(const char* path) {
  if (path == nullptr) return true;
  size_t length = strlen(path);
  if (length == 0) return true;
  if (length == 2 && path[1] == ':') return true;
  if (!IsSeparator(path[0])) return false;
  if (length == 1) return true;
  if (!IsSeparator(path[1])) return false;
  // "\\", "\\server" or "\\server\share": at most one more separator, with a share name after it.
  const char* server = path + 2;
  const char* separator = server;
  while (*separator != '\0' && !IsSeparator(*separator)) ++separator;
  if (*separator == '\0') return true;
  // A third separator straight after the first two leaves no server name, as in "\\\x".
  if (separator == server) return false;
  const char* share = separator + 1;
  if (*share == '\0') return false;
  for (const char* c = share; *c != '\0'; ++c) {
    // Even a trailing separator after the share counts: "\\server\share\" is not a root.
    if (IsSeparator(*c)) return false;
  }
  return true;
}

void SplitPath(const char* szPath, char* drive, int driveSize, char* directory, int directorySize, char* name,
               int nameSize, char* extension, int extensionSize) {
  KA_ASSERT(szPath != NULL);
  PartBounds bounds = FindParts(szPath);
  CopyPart(drive, driveSize, szPath, static_cast<size_t>(bounds.directory - szPath));
  CopyPart(directory, directorySize, bounds.directory, static_cast<size_t>(bounds.name - bounds.directory));
  const char* end = bounds.name + strlen(bounds.name);
  const char* nameEnd = bounds.dot != nullptr ? bounds.dot : end;
  CopyPart(name, nameSize, bounds.name, static_cast<size_t>(nameEnd - bounds.name));
  // Without a dot both extension pointers equal end, so an empty text is copied.
  const char* extensionStart = bounds.dot != nullptr ? bounds.dot + 1 : end;
  CopyPart(extension, extensionSize, extensionStart, static_cast<size_t>(end - extensionStart));
}

void MakePath(char* path, int size, const char* drive, const char* directory, const char* name,
              const char* extension) {
  KA_ASSERT(path != NULL);
  if (size <= 0) return;
  size_t used = 0;
  if (drive != nullptr) AppendCut(path, size, used, drive);
  if (directory != nullptr && *directory != '\0') {
    AppendCut(path, size, used, directory);
    // The directory is known not to be empty, so the index can't wrap. A drive without a directory
    // gets no separator: "C:" and "a" give "C:a".
    if (!IsSeparator(directory[strlen(directory) - 1])) AppendCut(path, size, used, "\\");
  }
  if (name != nullptr) AppendCut(path, size, used, name);
  if (extension != nullptr && *extension != '\0') {
    // The extension must come without its dot, as SplitPath delivers it. A name such as "a." loses
    // its dot when split and joined again.
    AppendCut(path, size, used, ".");
    AppendCut(path, size, used, extension);
  }
  path[used] = '\0';
}

const char* GetPathExtension(const char* path) {
  // Per thread: the UI thread and the update thread both ask for extensions.
  thread_local char extension[20];
  // Cleared first, so a null path or one without a dot doesn't return the previous call's answer.
  extension[0] = '\0';
  if (path == nullptr) return extension;
  PartBounds bounds = FindParts(path);
  if (bounds.dot != nullptr) CopyPart(extension, sizeof extension, bounds.dot + 1, strlen(bounds.dot + 1));
  return extension;
}

bool kaIsSafeRelativePath(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (name[1] == ':') return false;
  const char* component = name;
  // The loop has no end condition because the terminator must close and check the last component
  // too.
  for (const char* c = name;; ++c) {
    if (*c == '\0' || IsSeparator(*c)) {
      size_t length = static_cast<size_t>(c - component);
      if (length == 0) return false;
      // Only the exact component is refused; "..." and "a..b" pass.
      if (length == 2 && component[0] == '.' && component[1] == '.') return false;
      if (*c == '\0') return true;
      component = c + 1;
    } else if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) {
      return false;
    }
  }
}

KaPathParts::KaPathParts(const char* path) {
  SplitPath(path, m_drive, sizeof m_drive, m_directory, sizeof m_directory, m_name, sizeof m_name,
            m_extension, sizeof m_extension);
  LowerAscii(m_drive);
  LowerAscii(m_directory);
  LowerAscii(m_name);
  LowerAscii(m_extension);
}

KaStr KaPathParts::GetFileName() const {
  KaStr text(m_name);
  if (m_extension[0] != '\0') {
    text.Append(".");
    text.Append(m_extension);
  }
  return text;
}

KaStr KaPathParts::GetDirectory() const {
  KaStr text(m_drive);
  text.Append(m_directory);
  return text;
}

}  // namespace ka_base
