// The entry table of a normal pack: records in stable slots, a sorted array of pointers to them.
#include "normal_pack_entries.h"

#include <algorithm>

namespace {

// Keeps records in chunks that never move and sorts only an array of pointers to them, so
// reordering leaves record addresses valid. Lookups, inserts and erases binary-search that array
// and rely on its order. Append breaks the order, so a load must end with FinishLoading before any
// of them runs.
bool NameBefore(const FileInfo* entry, std::string_view name) { return std::string_view(entry->Name) < name; }
bool NamesInOrder(const FileInfo* a, const FileInfo* b) { return a->Name < b->Name; }

}  // namespace

FileInfo* CPackEntries::Find(std::string_view name) const {
  auto found = std::lower_bound(m_index.begin(), m_index.end(), name, NameBefore);
  return found != m_index.end() && (*found)->Name == name ? *found : nullptr;
}

FileInfo* CPackEntries::Insert(FileInfo&& entry) {
  auto place = std::lower_bound(m_index.begin(), m_index.end(), std::string_view(entry.Name), NameBefore);
  if (place != m_index.end() && (*place)->Name == entry.Name) return nullptr;
  // Taken only after the duplicate check, so a refused name uses up no slot; NewSlot leaves
  // m_index alone, so place stays valid.
  FileInfo* slot = NewSlot();
  *slot = std::move(entry);
  m_index.insert(place, slot);
  return slot;
}

void CPackEntries::Erase(FileInfo* entry) {
  auto found = std::lower_bound(m_index.begin(), m_index.end(), std::string_view(entry->Name), NameBefore);
  // Compares addresses, so a different record that merely has the same name is not erased.
  if (found == m_index.end() || *found != entry) return;
  m_index.erase(found);
  Release(entry);
}

FileInfo* CPackEntries::Append() {
  m_index.push_back(NewSlot());
  return m_index.back();
}

void CPackEntries::FinishLoading() {
  // A table written by a pack comes in name order already.
  const auto unordered = [](const FileInfo* a, const FileInfo* b) { return !NamesInOrder(a, b); };
  // Equal neighbours also count as unordered, so duplicates in a sorted table still reach the pass
  // below.
  if (std::adjacent_find(m_index.begin(), m_index.end(), unordered) == m_index.end()) return;
  // Stable, so that of equal names the first read comes first and is the one kept.
  std::stable_sort(m_index.begin(), m_index.end(), NamesInOrder);
  auto kept = m_index.begin();
  for (auto next = m_index.begin(); next != m_index.end(); ++next) {
    // Compares with the last record kept: A, A, B releases the second A and moves B into its
    // place.
    if (kept != m_index.begin() && (*(kept - 1))->Name == (*next)->Name) {
      Release(*next);
    } else {
      *kept++ = *next;
    }
  }
  m_index.erase(kept, m_index.end());
}

void CPackEntries::Clear() {
  m_index.clear();
  m_free.clear();
  m_chunks.clear();
  // Zeroed counters make the next NewSlot allocate a chunk instead of indexing into the emptied
  // m_chunks.
  m_chunkSize = m_chunkUsed = m_slots = 0;
}

FileInfo* CPackEntries::NewSlot() {
  if (m_free.empty()) {
    if (m_chunkUsed == m_chunkSize) {
      // Chunk sizes run 16, 16, 32, 64 and so on up to 4096.
      m_chunkSize = std::clamp<size_t>(m_slots, 16, 4096);
      m_chunks.push_back(std::make_unique<FileInfo[]>(m_chunkSize));
      m_slots += m_chunkSize;
      m_chunkUsed = 0;
    }
    return &m_chunks.back()[m_chunkUsed++];
  }
  FileInfo* slot = m_free.back();
  m_free.pop_back();
  return slot;
}

// Leaves m_index to the caller, which must drop the pointer itself.
void CPackEntries::Release(FileInfo* entry) {
  *entry = FileInfo();
  m_free.push_back(entry);
}
