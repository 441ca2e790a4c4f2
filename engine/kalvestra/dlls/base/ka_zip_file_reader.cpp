#include "ka_zip_file_reader.h"

#include <minizip/unzip.h>

#include <climits>

#include "ka_base.h"
#include "ka_file.h"
#include "ka_log.h"
#include "ka_unzip.h"

namespace ka_base {

KaZipFileReader::KaZipFileReader(KaUnzip* archive, void* zip, int32_t size)
    : KaArchive(kLoading, nullptr), owner(archive), handle(zip), length(size) {}

KaZipFileReader::~KaZipFileReader() { Detach(); }

int32_t KaZipFileReader::Serialize(void* buffer, int32_t count) {
  if (count == 0) return 0;
  if (count < 0 || handle == nullptr) {
    SetError();
    return 0;
  }
  const int got = unzReadCurrentFile(handle, buffer, static_cast<unsigned>(count));
  // A negative answer is minizip's error code, not a count: nothing was read.
  if (got < 0) {
    SetError();
    return 0;
  }
  // Data that ends before the size the directory declared is a damaged entry.
  if (got == 0 && Tell() < length) SetError();
  if (KaFile* fileSystem = kaGetBaseFileSystem()) fileSystem->AddBytesRead(got);
  return got;
}

void KaZipFileReader::Seek(int32_t, int32_t) { KaLog::Error(kaGetBaseLog(), "KaZipFileReader: No Seek Function\n"); }

void KaZipFileReader::Flush() {}

bool KaZipFileReader::Close() {
  Detach();
  return !HasError();
}

int32_t KaZipFileReader::Tell() const {
  if (handle == nullptr) return -1;
  const ZPOS64_T position = unztell64(handle);
  return position > static_cast<ZPOS64_T>(INT32_MAX) ? -1 : static_cast<int32_t>(position);
}

int32_t KaZipFileReader::GetLength() const { return length; }

void KaZipFileReader::Detach() {
  if (handle == nullptr) return;
  // minizip checks the CRC here once the entry was read to its end.
  if (unzCloseCurrentFile(handle) != UNZ_OK) SetError();
  handle = nullptr;
  if (owner != nullptr) owner->ForgetReader(this);
  owner = nullptr;
}

}  // namespace ka_base
