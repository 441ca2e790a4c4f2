/*
 * Moves bytes between archives and C stdio streams, one class for reading and one for writing. The
 * constructors rewind an owned stream, Serialize transfers at the current position, and Close lets
 * go of the stream by setting it to null. That null is the closed state: later non-empty transfers
 * and seeks flag the error, while Tell answers -1. Transfers are also credited to the installed
 * file system, if there is one.
 */
#include "ka_archive_file.h"

#include <climits>

#include "ka_base.h"
#include "ka_file.h"
#include "ka_log.h"

namespace ka_base {
namespace {

int Whence(int32_t origin) {
  switch (origin) {
    case 0:
      return SEEK_SET;
    case 1:
      return SEEK_CUR;
    default:
      return SEEK_END;
  }
}

// Where long has 64 bits a position can exceed int32_t: 3000000000 answers -1, as a failed ftell
// does, rather than a wrapped number.
int32_t Position(std::FILE* stream) {
  if (stream == nullptr) return -1;
  long position = std::ftell(stream);
  return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

int ErrorIndicator(std::FILE* stream) { return stream != nullptr ? std::ferror(stream) : 0; }

}  // namespace

KaArchiveFileReader::KaArchiveFileReader(std::FILE* file, int32_t fileLength, KaStreamOwnership owned)
    : KaArchive(kLoading, nullptr), stream(file), length(fileLength), ownership(owned) {
  // The console cannot seek; a file is read from its start whatever its opener did with it.
  if (ownership == KaStreamOwnership::kOwned) std::fseek(stream, 0, SEEK_SET);
}

// Close runs here because the base destructor can no longer reach this override; after an explicit
// Close the stream is null and is not closed twice.
KaArchiveFileReader::~KaArchiveFileReader() { Close(); }

int32_t KaArchiveFileReader::Serialize(void* buffer, int32_t count) {
  if (count == 0) return 0;
  if (count < 0 || stream == nullptr) {
    SetError();
    return 0;
  }
  size_t got = std::fread(buffer, 1, static_cast<size_t>(count), stream);
  if (KaFile* fileSystem = kaGetBaseFileSystem()) fileSystem->AddBytesRead(static_cast<int32_t>(got));
  // A short count alone is the end of the file: asking for 100 bytes with 30 left answers 30 and
  // flags nothing. Only ferror tells a failed read apart.
  if (got < static_cast<size_t>(count) && std::ferror(stream) != 0) {
    SetError();
    KaLog::Error(kaGetBaseLog(), "KaArchiveFileReader: fread Failed: Length=%i pError=%i\n", count,
                 std::ferror(stream));
  }
  return static_cast<int32_t>(got);
}

void KaArchiveFileReader::Seek(int32_t offset, int32_t origin) {
  if (stream != nullptr && std::fseek(stream, offset, Whence(origin)) == 0) return;
  SetError();
  KaLog::Error(kaGetBaseLog(), "KaArchiveFileReader: Seek Failed %i/%i: %i %i\n", offset, length,
               Position(stream), ErrorIndicator(stream));
}

bool KaArchiveFileReader::Close() {
  if (stream != nullptr && ownership == KaStreamOwnership::kOwned) std::fclose(stream);
  stream = nullptr;
  return !HasError();
}

int32_t KaArchiveFileReader::Tell() const { return Position(stream); }

int32_t KaArchiveFileReader::GetLength() const { return length; }

KaArchiveFileWriter::KaArchiveFileWriter(std::FILE* file, KaStreamOwnership owned)
    : KaArchive(kStoring, nullptr), stream(file), ownership(owned) {
  if (ownership == KaStreamOwnership::kOwned) std::fseek(stream, 0, SEEK_SET);
}

KaArchiveFileWriter::~KaArchiveFileWriter() { Close(); }

int32_t KaArchiveFileWriter::Serialize(void* buffer, int32_t count) {
  if (count == 0) return 0;
  if (count < 0 || stream == nullptr) {
    SetError();
    return 0;
  }
  size_t written = std::fwrite(buffer, 1, static_cast<size_t>(count), stream);
  if (KaFile* fileSystem = kaGetBaseFileSystem()) fileSystem->AddBytesWritten(static_cast<int32_t>(written));
  // fwrite may only fill the stdio buffer, so a full count does not prove the bytes reached the
  // disk; Close makes the final check.
  if (written < static_cast<size_t>(count)) {
    SetError();
    KaLog::Error(kaGetBaseLog(), "KaArchiveFileReader: fwrite Failed: Length=%i pError=%i\n", count,
                 std::ferror(stream));
  }
  return static_cast<int32_t>(written);
}

void KaArchiveFileWriter::Seek(int32_t offset, int32_t origin) {
  if (stream != nullptr) {
    std::fflush(stream);
    if (std::fseek(stream, offset, Whence(origin)) == 0) return;
  }
  SetError();
  KaLog::Error(kaGetBaseLog(), "KaArchiveFileReader: Seek Failed %i: %i %i\n", offset, Position(stream),
               ErrorIndicator(stream));
}

void KaArchiveFileWriter::Flush() {
  if (stream != nullptr) std::fflush(stream);
}

bool KaArchiveFileWriter::Close() {
  if (stream == nullptr) return !HasError();
  // A flush that failed at any time (here or earlier) left data out of the file: that is a failed
  // close too, so that Copy removes such a destination.
  bool failed = std::fflush(stream) != 0;
  // Read before fclose, after which the stream may not be touched; the log line below still needs
  // the value.
  int errorIndicator = std::ferror(stream);
  failed = failed || errorIndicator != 0;
  // The ownership test comes first and failed is not consulted, so an owned stream is closed even
  // after a failed flush.
  if (ownership == KaStreamOwnership::kOwned && std::fclose(stream) != 0) failed = true;
  stream = nullptr;
  if (failed) {
    SetError();
    KaLog::Error(kaGetBaseLog(), "KaArchiveFileReader: fclose Failed: pError=%i\n", errorIndicator);
  }
  return !HasError();
}

int32_t KaArchiveFileWriter::Tell() const { return Position(stream); }

int32_t KaArchiveFileWriter::GetLength() const { return -1; }

}  // namespace ka_base
