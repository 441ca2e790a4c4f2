/*
 * Both functions swap in a new file by renaming a finished one over the target, so whoever opens
 * the target finds the old content or the new, not a mixture. CopyFileOver builds the finished
 * file itself, under a temporary name beside the target, while ReplaceFile takes one the caller
 * has already written. In both, the permission bits and an fsync come before the rename.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

FileError Fail(FileError error, int code, std::string* reason) {
  if (reason != nullptr) *reason = std::strerror(code);
  return error;
}

// Writes the whole buffer, retrying short writes.
bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, static_cast<size_t>(size));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool CopyContents(int in, int out) {
  char buffer[65536];
  while (true) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(out, buffer, got)) return false;
  }
}

}  // namespace

FileError CopyFileOver(const char* from, const char* to, bool executable, std::string* reason) {
  std::string source, target;
  if (!ResolvePath(from, source) || !ResolvePath(to, target)) return Fail(FileError::kBadName, ENAMETOOLONG, reason);
  struct stat targetStatus;
  // Rename needs write permission on the folder only, so a read-only target has to be refused
  // here; a missing target passes.
  if (lstat(target.c_str(), &targetStatus) == 0 && (targetStatus.st_mode & S_IWUSR) == 0) {
    return Fail(FileError::kReadOnly, EACCES, reason);
  }
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(FileErrorFromSystem(errno), errno, reason);
  struct stat sourceStatus;
  if (fstat(in, &sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode)) {
    close(in);
    return Fail(FileError::kOther, EISDIR, reason);
  }
  mode_t mode = sourceStatus.st_mode & 0777;
  // Each read bit moves down two places to the execute bit of the same class: 0640 gives 0440 >> 2
  // = 0110, so the mode becomes 0750.
  if (executable) mode |= (mode & 0444) >> 2;

  const std::string temporary = target + ".copy-" + std::to_string(getpid());
  // Mode 0600 keeps other users out until fchmod sets the final bits, which the umask does not
  // cut.
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    const int code = errno;
    close(in);
    return Fail(FileErrorFromSystem(code), code, reason);
  }
  bool done = CopyContents(in, out) && fchmod(out, mode) == 0 && fsync(out) == 0;
  // Saved before the closes below, which may overwrite errno.
  int code = errno;
  close(in);
  // A close can report a delayed write error; it counts only if nothing failed earlier, so the
  // first cause is the one returned.
  if (close(out) != 0 && done) {
    done = false;
    code = errno;
  }
  if (done && rename(temporary.c_str(), target.c_str()) != 0) {
    done = false;
    code = errno;
  }
  if (!done) {
    unlink(temporary.c_str());
    return Fail(FileErrorFromSystem(code), code, reason);
  }
  return FileError::kNone;
}

FileError ReplaceFile(const char* replacement, const char* target, bool executable) {
  std::string source, destination;
  if (!ResolvePath(replacement, source) || !ResolvePath(target, destination)) return FileError::kBadName;
  const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return FileErrorFromSystem(errno);
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return FileError::kOther;
  }
  struct stat targetStatus;
  mode_t mode = status.st_mode & 0777;
  if (stat(destination.c_str(), &targetStatus) == 0) mode = targetStatus.st_mode & 0777;
  if (executable) mode |= (mode & 0444) >> 2;
  const bool ready = fchmod(fd, mode) == 0 && fsync(fd) == 0;
  const int code = errno;
  close(fd);
  if (!ready) return FileErrorFromSystem(code);
  return rename(source.c_str(), destination.c_str()) == 0 ? FileError::kNone : FileErrorFromSystem(errno);
}

}  // namespace platform
