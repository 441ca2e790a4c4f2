// CUnpackFileReader: a pack entry opened through the pack file system, read as an engine archive
// (KaArchive) like any file on disk.
//
// Contract:
//  - Always loading; it owns the entry view it reads and deletes it when closed or destroyed.
//    The view must not outlive its pack, so neither may the reader.
//  - The length is the entry's content size; what is read is added to the base file system's
//    bytes-read total.
//  - One reader belongs to one thread; readers of one pack may read on several threads at once.
#pragma once
#include <cstdint>

#include "ka_archive.h"
#include "unpack_file.h"

class CUnpackFileReader : public ka_base::KaArchive {
 public:
  // Reads view (owned), with the resource encoding as its text encoding.
  explicit CUnpackFileReader(CUnpackFile* view);
  ~CUnpackFileReader() override;

  // Up to length bytes of the entry; 0 for a length of 0 or less, or once closed.
  int32_t Serialize(void* buffer, int32_t length) override;
  // Origins 0, 1 and 2 move the view's position; any other does nothing.
  void Seek(int32_t offset, int32_t origin) override;
  // Nothing is buffered.
  void Flush() override;
  // Deletes the view; true when no error was flagged.
  bool Close() override;
  // The view's position, -1 once closed.
  int32_t Tell() const override;
  // The entry's content size, -1 once closed.
  int32_t GetLength() const override;

 private:
  CUnpackFile* m_view;
};
