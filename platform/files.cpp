/*
 * Turns Windows-style names into paths on a case-sensitive disk and runs file operations on them.
 * A name goes through ResolvePath, which rewrites separators, drive and encoding and then, if
 * nothing has that exact name, searches folder by folder for entries differing only in ASCII case.
 * ListDirectory does those steps itself because its last component is a pattern. Names go to the
 * system as UTF-8 and come back to callers as native text. OpenFile puts an flock on each stream,
 * so its sharing rules bind only programs that take that lock too.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/native_text.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return a[i] == '\0' && i == b.size();
}

// The Windows form of a name in the tree's form: "/" separators, a drive turned into the root,
// bytes over 0x7F in UTF-8. False for UNC names.
bool ToLinuxForm(const char* name, std::string& out) {
  std::string text(name);
  if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) return false;
  size_t start = 0;
  bool absolute = false;
  // A bare "C:" becomes "/", "C:\a" becomes "/a", and "C:a" becomes the relative "a", since only a
  // separator after the colon makes a longer name absolute.
  if (text.size() >= 2 && text[1] == ':') {
    start = 2;
    absolute = text.size() == 2;
  }
  if (start < text.size() && IsSeparator(text[start])) absolute = true;
  std::string path = absolute ? "/" : "";
  for (size_t i = start; i < text.size(); ++i) {
    char c = IsSeparator(text[i]) ? '/' : text[i];
    // One separator stands for any run of them, as on Windows.
    if (c == '/' && !path.empty() && path.back() == '/') continue;
    path += c;
  }
  out = NativeToUtf8(path);
  return true;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string JoinComponent(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The entry of directory whose name equals name without regard to ASCII case, the first in byte
// order when there are several; empty when there is none.
std::string FindIgnoringCase(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::string();
  std::string best;
  while (dirent* entry = readdir(dir)) {
    // readdir gives no fixed order, so keeping the smallest name makes the choice repeatable: of
    // "A.txt" and "a.txt", "A.txt" wins because 'A' (0x41) is below 'a' (0x61).
    if (EqualIgnoringCase(entry->d_name, name) && (best.empty() || best.compare(entry->d_name) > 0)) {
      best = entry->d_name;
    }
  }
  closedir(dir);
  return best;
}

// Walks the components of a name that does not exist as given, taking for each the existing
// entry that differs only in case.
std::string MatchIgnoringCase(const std::string& path) {
  std::string resolved = !path.empty() && path[0] == '/' ? "/" : "";
  bool matching = true;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(i, end - i);
    i = end + 1;
    if (component.empty()) continue;
    std::string candidate = JoinComponent(resolved, component);
    // For "Save/new.txt" where only "save" exists, "Save" is missing and is replaced by "save";
    // "save/new.txt" then has no match, so matching ends and the name is kept, ready for a file
    // about to be created.
    if (matching && component != "." && component != ".." && !EntryExists(candidate)) {
      std::string found = FindIgnoringCase(resolved, component);
      if (found.empty()) {
        // Nothing further down can exist either: the rest is kept as given.
        matching = false;
      } else {
        candidate = JoinComponent(resolved, found);
      }
    }
    resolved = candidate;
  }
  // The loop drops a final separator, which is put back so that ListDirectory's folder keeps its
  // form; "/" alone already has it.
  if (path.size() > 1 && path.back() == '/') resolved += '/';
  return resolved;
}


// A file that exists without the owner write bit (directories do not count).
bool IsReadOnlyFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

struct OpenMode {
  char kind = 0;  // 'r', 'w' or 'a'
  bool exclusive = false;
  bool deleteOnClose = false;
};

bool ParseMode(const char* mode, OpenMode& parsed) {
  if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
  parsed.kind = mode[0];
  for (const char* c = mode + 1; *c != '\0'; ++c) {
    switch (*c) {
      case 'b':
      case 't':
        break;
      case 'x':
        parsed.exclusive = true;
        break;
      case 'D':
        parsed.deleteOnClose = true;
        break;
      default:
        return false;
    }
  }
  return !(parsed.exclusive && parsed.kind == 'r');
}

std::FILE* Fail(FileError reason, FileError* error) {
  if (error != nullptr) *error = reason;
  return nullptr;
}

// Closes fd after a failed open; a file that this open created is removed again.
std::FILE* Abandon(int fd, const std::string& path, bool created, FileError reason, FileError* error) {
  close(fd);
  if (created) unlink(path.c_str());
  return Fail(reason, error);
}

int64_t Seconds(const statx_timestamp& t) { return static_cast<int64_t>(t.tv_sec); }

// Matches one name against a find pattern (see ListDirectory).
bool MatchesPattern(const std::string& pattern, const char* name) {
  // Brackets are plain characters in find patterns; fnmatch reads "[[]" as a literal "[".
  std::string escaped;
  for (char c : pattern) {
    if (c == '[') {
      escaped += "[[]";
    } else {
      escaped += c;
    }
  }
  // No FNM_PERIOD: a leading dot is an ordinary character in find patterns.
  const int flags = FNM_NOESCAPE | FNM_CASEFOLD;
  if (fnmatch(escaped.c_str(), name, flags) == 0) return true;
  // A final ".*" also matches a name with no extension: "*.*" is cut to "*" and so takes "readme".
  // A name with a dot had its chance in the first match.
  if (escaped.size() >= 2 && escaped.compare(escaped.size() - 2, 2, ".*") == 0) {
    std::string bare = escaped.substr(0, escaped.size() - 2);
    return strchr(name, '.') == nullptr && fnmatch(bare.c_str(), name, flags) == 0;
  }
  return false;
}

}  // namespace

bool ResolvePath(const char* name, std::string& path) {
  if (name == nullptr) return false;
  std::string diskForm;
  if (!ToLinuxForm(name, diskForm)) return false;
  // An exact match wins over one that differs in case. A name that matches nothing still succeeds,
  // with the path a new file would get; only null and UNC names fail.
  path = EntryExists(diskForm) ? diskForm : MatchIgnoringCase(diskForm);
  return true;
}

std::FILE* OpenFile(const char* name, const char* mode, FileShare share, FileError* error) {
  OpenMode parsed;
  std::string path;
  if (!ParseMode(mode, parsed) || !ResolvePath(name, path)) return Fail(FileError::kBadName, error);
  bool reading = parsed.kind == 'r';
  // Tested before opening because open's EACCES would come back as kOther, and a privileged
  // process would get past the permission bits altogether.
  if (!reading && IsReadOnlyFile(path)) return Fail(FileError::kReadOnly, error);

  int flags = O_CLOEXEC;
  if (reading) {
    flags |= O_RDONLY;
  } else {
    // Never O_TRUNC here: the file is emptied only once the lock shows nobody else holds it.
    flags |= O_WRONLY | O_CREAT;
    if (parsed.kind == 'a') flags |= O_APPEND;
    if (parsed.exclusive) flags |= O_EXCL;
  }
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return Fail(FileErrorFromSystem(errno), error);
  // Only O_EXCL proves that this call made the file. Without it the file may have been there
  // before, so a failed open leaves it in place.
  bool created = parsed.exclusive;

  struct stat st;
  // Opening a directory for reading succeeds on Linux, so it has to be ruled out here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return Abandon(fd, path, created, FileError::kOther, error);
  // Shared locks coexist, while an exclusive one shuts out the other opens made here. LOCK_NB
  // turns a wait into an immediate EWOULDBLOCK, which becomes kLocked. The lock belongs to the
  // open file and goes when the stream is closed.
  int lock = reading || share == FileShare::kDenyWrite ? LOCK_SH : LOCK_EX;
  if (flock(fd, lock | LOCK_NB) != 0) return Abandon(fd, path, created, FileErrorFromSystem(errno), error);
  if (parsed.kind == 'w' && ftruncate(fd, 0) != 0)
    return Abandon(fd, path, created, FileError::kOther, error);
  // Removes the name at once; the data lives on until the stream is closed, but can no longer be
  // opened by that name.
  if (parsed.deleteOnClose) unlink(path.c_str());

  std::FILE* stream = fdopen(fd, reading ? "rb" : (parsed.kind == 'a' ? "ab" : "wb"));
  // With deleteOnClose the name is already gone, and a second unlink could hit a new file of that
  // name.
  if (stream == nullptr) return Abandon(fd, path, created && !parsed.deleteOnClose, FileError::kOther, error);
  if (error != nullptr) *error = FileError::kNone;
  return stream;
}

bool GetFileStatus(const char* name, FileStatus& status) {
  std::string path;
  if (!ResolvePath(name, path)) return false;
  struct statx st;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
  status.isDirectory = S_ISDIR(st.stx_mode);
  status.isRegular = S_ISREG(st.stx_mode);
  status.ownerRead = (st.stx_mode & S_IRUSR) != 0;
  status.ownerWrite = (st.stx_mode & S_IWUSR) != 0;
  status.size = static_cast<int64_t>(st.stx_size);
  // Not every file system records a birth time; the mask tells, and the inode change time stands
  // in when it is absent.
  status.creationTime = Seconds((st.stx_mask & STATX_BTIME) != 0 ? st.stx_btime : st.stx_ctime);
  status.accessTime = Seconds(st.stx_atime);
  status.modificationTime = Seconds(st.stx_mtime);
  return true;
}

FileError SetWritable(const char* name, bool writable) {
  std::string path;
  if (!ResolvePath(name, path)) return FileError::kBadName;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileErrorFromSystem(errno);
  mode_t mode = st.st_mode & 07777;
  // 0444 made writable becomes 0644; 0664 made read-only becomes 0444. Write access is given to
  // the owner only but taken from everyone.
  mode = writable ? (mode | S_IRUSR | S_IWUSR) : (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
  return chmod(path.c_str(), mode) == 0 ? FileError::kNone : FileErrorFromSystem(errno);
}

FileError RemoveFile(const char* name) {
  std::string path;
  if (!ResolvePath(name, path)) return FileError::kBadName;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return FileErrorFromSystem(errno);
  if (S_ISDIR(st.st_mode)) return FileError::kOther;
  // Unlink asks for write permission on the folder, not the file, so the file's own bit must be
  // checked here.
  if (IsReadOnlyFile(path)) return FileError::kReadOnly;
  return unlink(path.c_str()) == 0 ? FileError::kNone : FileErrorFromSystem(errno);
}

FileError MakeDirectory(const char* name) {
  std::string path;
  if (!ResolvePath(name, path)) return FileError::kBadName;
  return mkdir(path.c_str(), 0777) == 0 ? FileError::kNone : FileErrorFromSystem(errno);
}

FileError RemoveDirectory(const char* name) {
  std::string path;
  if (!ResolvePath(name, path)) return FileError::kBadName;
  if (rmdir(path.c_str()) == 0) return FileError::kNone;
  // Some file systems answer EEXIST for a directory that still holds entries.
  return errno == EEXIST ? FileError::kNotEmpty : FileErrorFromSystem(errno);
}

FileError RenameFile(const char* from, const char* to, bool replace) {
  std::string source, target;
  if (!ResolvePath(from, source) || !ResolvePath(to, target)) return FileError::kBadName;
  if (!EntryExists(source)) return FileError::kNotFound;
  // rename would silently replace an existing file, read-only or not, so both refusals have to
  // come before it.
  if (EntryExists(target) && source != target) {
    if (!replace) return FileError::kExists;
    if (IsReadOnlyFile(target)) return FileError::kReadOnly;
  }
  return rename(source.c_str(), target.c_str()) == 0 ? FileError::kNone : FileErrorFromSystem(errno);
}

bool ListDirectory(const char* pattern, std::vector<DirEntry>& entries) {
  entries.clear();
  std::string diskForm;
  if (pattern == nullptr || !ToLinuxForm(pattern, diskForm)) return false;
  size_t slash = diskForm.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : diskForm.substr(0, slash + 1);
  std::string wildcard = slash == std::string::npos ? diskForm : diskForm.substr(slash + 1);
  if (wildcard.empty()) return false;
  if (!directory.empty() && !EntryExists(directory)) directory = MatchIgnoringCase(directory);

  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (!MatchesPattern(wildcard, entry->d_name)) continue;
    struct stat st;
    std::string full = JoinComponent(directory, entry->d_name);
    // lstat does not follow links, so a link to a folder is listed as a non-directory.
    bool isDirectory = lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entries.push_back(DirEntry{entry->d_name, isDirectory});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  for (DirEntry& entry : entries) entry.name = Utf8ToNative(entry.name);
  return true;
}

bool SetCurrentDirectory(const char* name) {
  std::string path;
  return ResolvePath(name, path) && chdir(path.c_str()) == 0;
}

std::string CurrentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  // Retries with twice the room as long as the path does not fit; any other error gives an empty
  // string.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(strlen(buffer.c_str()));
  return Utf8ToNative(buffer);
}

FileError FileErrorFromSystem(int error) {
  switch (error) {
    case ENOENT:
    // ENOTDIR arises when a name passes through a plain file, as in "a.txt/b", so nothing can
    // exist there.
    case ENOTDIR:
      return FileError::kNotFound;
    case EEXIST:
      return FileError::kExists;
    case ENOTEMPTY:
      return FileError::kNotEmpty;
    case EWOULDBLOCK:
      return FileError::kLocked;
    case ENAMETOOLONG:
      return FileError::kBadName;
    default:
      return FileError::kOther;
  }
}

}  // namespace platform
