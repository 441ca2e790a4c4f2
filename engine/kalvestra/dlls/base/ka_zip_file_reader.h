// KaZipFileReader: one entry of a ZIP archive (KaUnzip) read as a loading archive of its
// uncompressed bytes. KaUnzip makes it; the caller gives it back with KaUnzip::CloseEntry.
//
// Contract:
//  - The length is the entry's uncompressed size as the archive's directory declares it; reading
//    past the end answers 0 bytes without an error.
//  - Bytes read are credited to the base's file system (kaGetBaseFileSystem) as "diskr".
//  - A failed read (corrupt data, data that ends before the declared length, a detached reader)
//    answers 0, credits nothing and sets the error flag. A CRC mismatch found when the entry
//    closes sets it too, so Close answers false.
//  - The entry cannot seek: Seek logs an error and does nothing else (the flag stays clear).
//  - The reader detaches when its archive moves to, locates or opens another entry, or closes;
//    from then on it reads nothing and Tell answers -1.
#pragma once
#include <cstdint>

#include "ka_archive.h"

namespace ka_base {

class KaUnzip;

class KaZipFileReader : public KaArchive {
 public:
  // Closes the entry when it is still open.
  ~KaZipFileReader() override;

  // Up to length bytes of the entry's data; 0 at the end or on failure.
  int32_t Serialize(void* buffer, int32_t length) override;
  // Logs "KaZipFileReader: No Seek Function" and does nothing else.
  void Seek(int32_t offset, int32_t origin) override;
  // Does nothing.
  void Flush() override;
  // Closes the entry (checking its CRC once it was read to the end); true when no error was
  // ever flagged.
  bool Close() override;
  // The position in the entry's uncompressed data, -1 once closed or detached.
  int32_t Tell() const override;
  // The entry's uncompressed size.
  int32_t GetLength() const override;

 private:
  friend class KaUnzip;

  // Reads the entry that owner has just opened in minizip; size is its uncompressed size.
  KaZipFileReader(KaUnzip* owner, void* handle, int32_t size);
  // Closes the entry in minizip and lets go of the archive; a CRC error sets the error flag.
  void Detach();

  KaUnzip* owner;
  void* handle;  // minizip's archive, null once closed or detached
  int32_t length;
};

}  // namespace ka_base
