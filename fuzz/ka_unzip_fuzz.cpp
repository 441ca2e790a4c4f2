// Feeds arbitrary bytes to the ZIP reader as a downloaded skin archive: the bytes are written to a
// file in a private folder, opened, walked by index and with FindFirst/FindNext, and every entry
// is opened and read to its end. Records must be terminated, a reader never passes the length it
// declared (which stays within the entry cap), and locating an entry by the name it reported finds
// an entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ka_settings.h"
#include "ka_unzip.h"
#include "ka_zip_file_reader.h"
#include "platform/temp_dir.h"

namespace {

using ka_base::KaUnzip;
using ka_base::KaZipEntryInfo;
using ka_base::KaZipFileReader;

// Entries whose names are looked up again; each lookup walks the whole directory.
constexpr int kLocatedEntries = 8;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The file each input is written to, in a private folder that goes when the run ends.
class Scratch {
 public:
  Scratch() : folder(platform::MakeTempDirectory("ka_unzip_fuzz_")), path(folder + "/input.zip") {}
  ~Scratch() { platform::RemoveTree(folder); }

  const std::string folder;
  const std::string path;
};

const std::string& ArchivePath() {
  static const Scratch scratch;
  return scratch.path;
}

void CheckRecord(const KaZipEntryInfo& info) {
  Check(std::memchr(info.name, '\0', sizeof info.name) != nullptr);
  Check(std::memchr(info.comment, '\0', sizeof info.comment) != nullptr);
  Check(info.directory == ((info.externalAttributes & KaZipEntryInfo::kDirectoryAttribute) != 0 ? 1 : 0));
}

void ReadEntry(KaUnzip& zip) {
  KaZipFileReader* reader = zip.OpenCurrentEntry();
  if (reader == nullptr) return;
  const int32_t length = reader->GetLength();
  Check(length >= 0 && static_cast<uint32_t>(length) <= ka_settings::kZipEntryMaxBytes);
  char buffer[4096];
  int64_t total = 0;
  for (int32_t got; (got = reader->Serialize(buffer, sizeof buffer)) > 0;) {
    total += got;
    Check(total <= length && reader->Tell() == total);
  }
  reader->Seek(0, 0);
  reader->Close();
  zip.CloseEntry(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(ArchivePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  KaUnzip zip(ArchivePath().c_str());
  if (!zip.IsOpen()) return 0;
  const int32_t count = zip.GetEntryCount();
  Check(count >= 0);
  KaZipEntryInfo info;
  for (int32_t i = 0; i < count && zip.GetEntryInfo(i, info); ++i) {
    CheckRecord(info);
    if (i < kLocatedEntries && info.name[0] != '\0') Check(zip.Locate(info.name, true));
  }
  for (bool more = zip.FindFirst(nullptr); more; more = zip.FindNext(nullptr)) {
    if (zip.GetCurrentEntryInfo(info)) CheckRecord(info);
    ReadEntry(zip);
  }
  zip.Close();
  return 0;
}
