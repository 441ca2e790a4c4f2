/*
 * Creates uniquely named directories and deletes whole trees.
 */
#include "platform/temp_dir.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

namespace platform {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path) == 0 ? 0 : -1; }

}  // namespace

std::string MakeTempDirectory(const char* prefix) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                        (prefix != nullptr ? prefix : "") + "XXXXXX";
  // mkdtemp overwrites the six X in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) return std::string();
  return pattern;
}

bool RemoveTree(const std::string& path) {
  if (path.empty()) return false;
  // FTW_DEPTH visits contents before their directory, which must be empty to be removed. A failed
  // removal stops the walk.
  return nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

}  // namespace platform
