// CPackEntries: the entry records of a normal pack, in name order. A pack of a hundred thousand
// entries is opened, walked and closed often, so the records sit side by side in large chunks and
// the name order is a flat array of pointers to them, rather than a node for every record.
//
// Contract:
//  - Names are compared as byte strings (unsigned bytes, a proper prefix first); a name is held
//    at most once.
//  - A record's address stays valid until that record is erased or the table cleared; a slot
//    freed by an erase may later hold another record.
//  - Lookups are binary searches; inserting or erasing one record moves the pointers after it,
//    which costs little next to the pack writes that come with it. EraseIf drops any number of
//    records in one pass.
//  - Not locked: the pack's rules for threads apply.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pack_format.h"

class CPackEntries {
 public:
  using const_iterator = std::vector<FileInfo*>::const_iterator;

  CPackEntries() = default;
  CPackEntries(const CPackEntries&) = delete;
  CPackEntries& operator=(const CPackEntries&) = delete;

  // The records in name order.
  const_iterator begin() const { return m_index.begin(); }
  const_iterator end() const { return m_index.end(); }
  size_t size() const { return m_index.size(); }
  bool empty() const { return m_index.empty(); }

  // The record of exactly this name, or null.
  FileInfo* Find(std::string_view name) const;
  // Takes entry in as a record of a new name and answers it; a name already held answers null
  // and changes nothing.
  FileInfo* Insert(FileInfo&& entry);
  // Drops a record of the table.
  void Erase(FileInfo* entry);
  // Drops every record for which drop(record) answers true.
  template <typename Drop>
  void EraseIf(Drop&& drop) {
    std::erase_if(m_index, [&](FileInfo* entry) {
      if (!drop(*entry)) return false;
      Release(entry);
      return true;
    });
  }

  // Loading a table: records are appended in the order they come; FinishLoading then puts them in
  // name order and keeps the first record of a name that came more than once.
  // Answers a fresh record (defaults of FileInfo) appended for the caller to fill.
  FileInfo* Append();
  void FinishLoading();
  // Drops every record.
  void Clear();

 private:
  // A slot for a new record: a freed one, else a new one at the end of the storage.
  FileInfo* NewSlot();
  // Empties a dropped record's slot for reuse.
  void Release(FileInfo* entry);

  // Slots in chunks that never move; each chunk as large as all before it (16 to 4096 slots).
  std::vector<std::unique_ptr<FileInfo[]>> m_chunks;
  size_t m_chunkSize = 0;  // slots in the last chunk
  size_t m_chunkUsed = 0;  // of those, how many were handed out
  size_t m_slots = 0;      // slots in all chunks
  std::vector<FileInfo*> m_free;
  std::vector<FileInfo*> m_index;  // name order
};
