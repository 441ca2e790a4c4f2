// Reading every entry of a ZIP archive of 1,000 small files (a skin's worth) through KaUnzip
// against minizip alone, walking by index and looking every entry up by name. After the usual
// table the program prints KaUnzip's time as a fraction of minizip's for each way.
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "ka_unzip.h"
#include "ka_zip_file_reader.h"
#include "platform/temp_dir.h"

namespace {

constexpr int kEntries = 1000;
constexpr size_t kReadSize = 4096;

std::string EntryName(int i) { return "ui/page" + std::to_string(i / 100) + "/image" + std::to_string(i) + ".tga"; }

// The archive, made once for the run in a private folder that goes when the program ends.
class Archive {
 public:
  Archive() : folder(platform::MakeTempDirectory("ka_unzip_bench_")), path(folder + "/skin.kap") {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (int i = 0; i < kEntries && zip != nullptr; ++i) {
      std::string data;
      for (int line = 0; line < 40; ++line) data += "entry " + std::to_string(i) + " line " + std::to_string(line) + "\n";
      zip_fileinfo info = {};
      zipOpenNewFileInZip64(zip, EntryName(i).c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, 0);
      zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
      zipCloseFileInZip(zip);
    }
    if (zip != nullptr) zipClose(zip, nullptr);
  }
  ~Archive() { platform::RemoveTree(folder); }

  const std::string folder;
  const std::string path;
};

const std::string& ArchivePath() {
  static const Archive archive;
  return archive.path;
}

enum class Way { kByIndex, kByName };

// Reads the current entry to its end; the bytes read.
int64_t ReadCurrent(ka_base::KaUnzip& zip) {
  ka_base::KaZipFileReader* reader = zip.OpenCurrentEntry();
  if (reader == nullptr) return -1;
  char buffer[kReadSize];
  int64_t total = 0;
  for (int32_t got; (got = reader->Serialize(buffer, sizeof buffer)) > 0;) total += got;
  zip.CloseEntry(reader);
  return total;
}

void BM_KaUnzip(benchmark::State& state, Way way) {
  const std::string& path = ArchivePath();
  int64_t bytes = 0;
  for (auto _ : state) {
    ka_base::KaUnzip zip(path.c_str());
    for (int i = 0; i < kEntries; ++i) {
      ka_base::KaZipEntryInfo info;
      const bool found = way == Way::kByIndex ? zip.GetEntryInfo(i, info) : zip.Locate(EntryName(i).c_str(), true);
      const int64_t got = found ? ReadCurrent(zip) : -1;
      if (got < 0) {
        state.SkipWithError("an entry could not be read");
        return;
      }
      bytes += got;
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(BM_KaUnzip, ByIndex, Way::kByIndex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KaUnzip, ByName, Way::kByName)->Unit(benchmark::kMillisecond);

// The same reads made with minizip's own calls and the stdio file functions, each entry's record
// and name fetched as KaUnzip fetches them.
void BM_Minizip(benchmark::State& state, Way way) {
  const std::string& path = ArchivePath();
  int64_t bytes = 0;
  char buffer[kReadSize];
  for (auto _ : state) {
    unzFile zip = unzOpen64(path.c_str());
    for (int i = 0; i < kEntries; ++i) {
      const int moved = way == Way::kByName ? unzLocateFile(zip, EntryName(i).c_str(), 2)
                                            : (i == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip));
      unz_file_info64 info;
      char name[256];
      if (moved != UNZ_OK || unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
          unzOpenCurrentFile(zip) != UNZ_OK) {
        state.SkipWithError("an entry could not be read");
        unzClose(zip);
        return;
      }
      for (int got; (got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) bytes += got;
      unzCloseCurrentFile(zip);
    }
    unzClose(zip);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(BM_Minizip, ByIndex, Way::kByIndex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Minizip, ByName, Way::kByName)->Unit(benchmark::kMillisecond);

}  // namespace

// A time ratio near 1 means KaUnzip adds little to minizip; by index it steps from the current
// entry as minizip's own walk does, so the ratio stays flat however many entries there are.
int main(int argc, char** argv) {
  return bench::RunAndCompare(argc, argv, {{"BM_KaUnzip/", "BM_Minizip/", "KaUnzip / minizip time"}});
}
