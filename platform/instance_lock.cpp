#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex heldLock;
// Lock name -> the process that took it; its descriptor stays open until the process ends. A
// forked child finds its parent's entries here but holds none of the locks itself.
std::map<std::string, pid_t> held;

// A folder of this user's own that no one else may enter or write.
bool IsPrivateFolder(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & 0077) == 0;
}

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  folder += "/ka-instance-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

InstanceLockResult AcquireInstanceLock(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) return InstanceLockResult::kFailed;
  std::lock_guard<std::mutex> guard(heldLock);
  auto found = held.find(name);
  if (found != held.end() && found->second == getpid()) return InstanceLockResult::kAcquired;
  const std::string folder = LockFolder();
  if (folder.empty()) return InstanceLockResult::kFailed;
  const std::string path = folder + "/" + name + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLockResult::kFailed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    close(fd);
    return code == EWOULDBLOCK ? InstanceLockResult::kHeldElsewhere : InstanceLockResult::kFailed;
  }
  held[name] = getpid();
  return InstanceLockResult::kAcquired;
}

}  // namespace platform
