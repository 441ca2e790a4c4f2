/*
 * Holds copies of file contents and lends them out as archives that read the stored bytes in
 * place. Two counts run side by side: useCount rises with Add and Open and falls with Remove,
 * while referenceCount follows the live archives, so deleting an archive does not take back its
 * use. Remove or ReleasePointer, whichever finds the entry finished, calls Drop to unlist and
 * recycle it.
 */
#include "ka_file_cache.h"

#include <new>

namespace ka_base {

KaFileCache::KaMemArcPointer::KaMemArcPointer(KaFileCache& owner, Entry& cached)
    : cache(owner), entry(cached) {
  // The entry's bytes, read in place: ownedBlock stays null, so Close and the destructor free
  // nothing of the entry's.
  dataStart = const_cast<uint8_t*>(cached.contents.GetData());
  cursor = dataStart;
  length = cached.contents.GetLength();
  capacity = length;
}

// Takes the cache's lock, which is not recursive, so code holding it must not delete an archive.
// The entry may be dropped here, before the base destructor runs.
KaFileCache::KaMemArcPointer::~KaMemArcPointer() { cache.ReleasePointer(entry); }

KaFileCache::~KaFileCache() {
  for (auto& [name, entry] : entries) {
    entry->contents.Close();
    pool.Free(entry);
  }
}

bool KaFileCache::Add(const char* name, const void* data, int32_t size) {
  if (name == nullptr || size < 0 || (size > 0 && data == nullptr)) return false;
  std::lock_guard<std::mutex> guard(lock);
  if (entries.find(std::string_view(name)) != entries.end()) return false;
  Entry* entry = pool.Alloc();
  if (entry == nullptr) return false;
  // Pool elements are reused as they were left: every field is set afresh.
  entry->contents.Create(size);
  if (size > 0 && entry->contents.Serialize(const_cast<void*>(data), size) != size) {
    entry->contents.Close();
    pool.Free(entry);
    return false;
  }
  entry->useCount = 1;
  entry->referenceCount = 0;
  entry->removePending = false;
  entry->name = name;
  entries.emplace(name, entry);
  totalBytes += size;
  ++entryCount;
  return true;
}

KaFileCache::KaMemArcPointer* KaFileCache::Open(const char* name) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  auto found = entries.find(std::string_view(name));
  if (found == entries.end()) return nullptr;
  Entry& entry = *found->second;
  KaMemArcPointer* archive = new (std::nothrow) KaMemArcPointer(*this, entry);
  if (archive == nullptr) return nullptr;
  ++entry.referenceCount;
  ++entry.useCount;
  return archive;
}

bool KaFileCache::Remove(const char* name) {
  if (name == nullptr) return false;
  std::lock_guard<std::mutex> guard(lock);
  auto found = entries.find(std::string_view(name));
  if (found == entries.end()) return false;
  Entry& entry = *found->second;
  if (entry.useCount > 0) --entry.useCount;
  // After one Add and one Open the use count is 2: the first Remove leaves 1 and the entry stays,
  // the second reaches 0 and drops it, or marks it while the archive lives.
  if (entry.useCount >= 1) return true;
  if (entry.referenceCount == 0) {
    Drop(entry);
  } else {
    entry.removePending = true;
  }
  return true;
}

void KaFileCache::ReleasePointer(Entry& entry) {
  std::lock_guard<std::mutex> guard(lock);
  --entry.referenceCount;
  if (entry.referenceCount == 0 && entry.removePending) Drop(entry);
}

void KaFileCache::Drop(Entry& entry) {
  // The length is taken before Close, and the map is searched by the entry's name before FreeData
  // gives that up. pool.Free comes last, since the entry may be reused after it.
  totalBytes -= entry.contents.GetLength();
  --entryCount;
  auto found = entries.find(std::string_view(entry.name.c_str()));
  if (found != entries.end()) entries.erase(found);
  entry.contents.Close();
  entry.name.FreeData();
  pool.Free(&entry);
}

const KaFileCache::Entry* KaFileCache::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  // Takes no lock itself: IsRemovePending already holds it, and one thread must not lock this
  // mutex twice.
  auto found = entries.find(std::string_view(name));
  return found == entries.end() ? nullptr : found->second;
}

int64_t KaFileCache::GetTotalBytes() const {
  std::lock_guard<std::mutex> guard(lock);
  return totalBytes;
}

int32_t KaFileCache::GetEntryCount() const {
  std::lock_guard<std::mutex> guard(lock);
  return entryCount;
}

bool KaFileCache::IsRemovePending(const char* name) const {
  std::lock_guard<std::mutex> guard(lock);
  const Entry* entry = Find(name);
  return entry != nullptr && entry->removePending;
}

}  // namespace ka_base
