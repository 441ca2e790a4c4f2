// KaFileCache: file contents kept in memory by exact file name, so that repeated reads of the same
// file are served without reopening it. Each file system owns one (KaFile::GetCache) and asks it
// before it opens a file for reading.
//
// Contract:
//  - Add copies a file's contents in and gives the entry a use count of 1. Every Open makes a
//    KaMemArcPointer over the entry and adds one to the use count; every Remove takes one off.
//  - At a use count of 0 the entry goes: at once when no KaMemArcPointer refers to it, else once
//    the last of them is destroyed (until then it is "remove-pending" and still found by Open).
//  - KaMemArcPointers must be destroyed before the cache that made them.
//  - Safe from any thread: every operation takes the cache's lock.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "ka_block_pool.h"
#include "ka_memory_archive.h"
#include "ka_str.h"

namespace ka_base {

class KaFileCache {
  struct Entry;

 public:
  // A loading archive over a cached entry's bytes. It owns nothing: the bytes stay the entry's.
  class KaMemArcPointer : public KaMemoryArchive {
   public:
    ~KaMemArcPointer() override;

   private:
    friend class KaFileCache;
    KaMemArcPointer(KaFileCache& owner, Entry& entry);

    KaFileCache& cache;
    Entry& entry;
  };

  // Entries are taken from the pool in chunks of this many.
  static constexpr int kEntriesPerChunk = 10;

  KaFileCache() = default;
  // Frees every entry.
  ~KaFileCache();

  KaFileCache(const KaFileCache&) = delete;
  KaFileCache& operator=(const KaFileCache&) = delete;

  // Keeps a copy of size bytes of data under name. False when the name is cached already, size is
  // negative, or memory runs out (nothing is kept then).
  bool Add(const char* name, const void* data, int32_t size);
  // A new archive over the entry of exactly that name, or null when there is none (or no memory).
  KaMemArcPointer* Open(const char* name);
  // Takes one use off the entry of that name (see the contract); false when there is none.
  bool Remove(const char* name);

  // Bytes and entries held.
  int64_t GetTotalBytes() const;
  int32_t GetEntryCount() const;
  // Whether an entry of that name waits for its last archive before it goes.
  bool IsRemovePending(const char* name) const;

 private:
  struct Entry {
    KaMemoryArchive contents;
    int32_t useCount = 0;
    int32_t referenceCount = 0;  // live KaMemArcPointers
    bool removePending = false;
    KaStr name;
  };

  // Called by a KaMemArcPointer as it goes.
  void ReleasePointer(Entry& entry);
  // Frees the entry's bytes and gives it back to the pool; the lock is held.
  void Drop(Entry& entry);
  const Entry* Find(const char* name) const;

  mutable std::mutex lock;
  std::map<std::string, Entry*, std::less<>> entries;
  KaBlockPool<Entry, kEntriesPerChunk> pool;
  int64_t totalBytes = 0;
  int32_t entryCount = 0;
};

}  // namespace ka_base
