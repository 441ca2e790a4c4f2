// KaFileSystemRef: the file system that code outside the file system opens its files through
// when it has no file system of its own to hand: the base's (kaGetBaseFileSystem) while one is
// installed, else a disk file system made for as long as the reference lives.
//
// Log files and file digests need this: they are opened before the base installs its file system
// (the base's own log file is opened during start-up) and by tools that run without a base, and
// they must still go through the engine's file system, with its Windows names, share modes and
// counters, rather than straight to the C library.
//
// Contract:
//  - The file system is chosen once, when the reference is made; installing or removing the
//    base's file system later does not change it. An archive opened through Get() is given back
//    through Get() before the reference goes.
//  - The base's file system is not owned: whoever installed it keeps it alive while references
//    to it live (the base removes its log outputs before it shuts its file system down).
//  - A disk file system made here is started up, and shut down and deleted with the reference.
#pragma once

namespace ka_base {

class KaFile;

class KaFileSystemRef {
 public:
  KaFileSystemRef();
  ~KaFileSystemRef();

  KaFileSystemRef(const KaFileSystemRef&) = delete;
  KaFileSystemRef& operator=(const KaFileSystemRef&) = delete;

  // The file system; null only when none was installed and memory for a disk one ran out.
  KaFile* Get() const { return m_fileSystem; }

 private:
  KaFile* m_fileSystem;
  bool m_own;  // made here, not the base's
};

}  // namespace ka_base
