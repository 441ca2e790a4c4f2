/*
 * Decides whether two names reach one file by resolving both and comparing device and inode
 * numbers, so hard links and symbolic links to it count as the same file.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

#include <string>

#include "platform/files.h"

namespace platform {

bool IsSameFile(const char* first, const char* second) {
  std::string firstPath;
  std::string secondPath;
  if (!ResolvePath(first, firstPath) || !ResolvePath(second, secondPath)) return false;
  struct stat firstStatus {};
  struct stat secondStatus {};
  if (stat(firstPath.c_str(), &firstStatus) != 0 || stat(secondPath.c_str(), &secondStatus) != 0) return false;
  return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

}  // namespace platform
