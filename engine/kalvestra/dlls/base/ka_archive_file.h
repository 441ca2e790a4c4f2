// The archives over files on disk: KaArchiveFileReader reads a C stream, KaArchiveFileWriter
// writes one. KaFileAnsi opens them; other code gets them through the KaFile interface.
//
// Contract:
//  - Both take over the stream and close it when they are closed or destroyed; a console stream
//    (standard input or output) is only flushed, never closed.
//  - Failures set the archive's error flag and are logged as errors; Close answers false once the
//    flag was ever set.
//  - Bytes moved are credited to the base's file system (kaGetBaseFileSystem), as "diskr" and
//    "diskw".
#pragma once
#include <cstdint>
#include <cstdio>

#include "ka_archive.h"

namespace ka_base {

// Whether an archive closes its stream, or only lets go of it.
enum class KaStreamOwnership { kOwned, kConsole };

class KaArchiveFileReader : public KaArchive {
 public:
  // Reads stream, which holds length bytes, from its start.
  KaArchiveFileReader(std::FILE* stream, int32_t length,
                      KaStreamOwnership ownership = KaStreamOwnership::kOwned);
  ~KaArchiveFileReader() override;

  // Reads up to length bytes; fewer at the end of the file, which is no error.
  int32_t Serialize(void* buffer, int32_t length) override;
  // origin 0 from the start, 1 from the position, any other value from the end.
  void Seek(int32_t offset, int32_t origin) override;
  // Closes the stream; true when no error was ever flagged.
  bool Close() override;
  int32_t Tell() const override;
  // The length taken when the file was opened.
  int32_t GetLength() const override;

 private:
  std::FILE* stream;
  int32_t length;
  KaStreamOwnership ownership;
};

class KaArchiveFileWriter : public KaArchive {
 public:
  // Writes stream from its start.
  explicit KaArchiveFileWriter(std::FILE* stream, KaStreamOwnership ownership = KaStreamOwnership::kOwned);
  ~KaArchiveFileWriter() override;

  // Writes length bytes; a short write is an error.
  int32_t Serialize(void* buffer, int32_t length) override;
  // Flushes, then moves as the reader's Seek does.
  void Seek(int32_t offset, int32_t origin) override;
  void Flush() override;
  // Flushes and closes; a failed flush or close (the data did not all reach the file) is an error.
  bool Close() override;
  int32_t Tell() const override;
  // -1: a writer does not tell its length.
  int32_t GetLength() const override;

 private:
  std::FILE* stream;
  KaStreamOwnership ownership;
};

}  // namespace ka_base
