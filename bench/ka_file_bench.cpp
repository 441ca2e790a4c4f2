// The disk file system: reading a file through OpenArchive from the disk and from the file cache,
// copying a file through Copy's 4,096-byte blocks, and finding a name given in another case than
// the disk's. Everything happens in a private temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ka_archive.h"
#include "ka_file_ansi.h"
#include "ka_file_cache.h"
#include "platform/files.h"
#include "platform/temp_dir.h"

namespace {

using ka_base::KaArchive;
using ka_base::KaFile;
using ka_base::KaFileAnsi;

// A temporary folder holding one file of the given size, "Data/Payload.bin".
class Folder {
 public:
  explicit Folder(size_t size) : root(platform::MakeTempDirectory("ka_file_bench_")) {
    platform::MakeDirectory((root + "/Data").c_str());
    path = root + "/Data/Payload.bin";
    std::vector<char> bytes(size, 'x');
    std::FILE* file = platform::OpenFile(path.c_str(), "wb", platform::FileShare::kDenyAll, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ~Folder() { platform::RemoveTree(root); }

  std::string root;
  std::string path;
};

int64_t ReadAll(KaFile& fs, const char* name, std::vector<char>& buffer) {
  KaArchive* archive = fs.OpenArchive(name, 0, nullptr);
  if (archive == nullptr) return 0;
  int64_t got = archive->Serialize(buffer.data(), static_cast<int32_t>(buffer.size()));
  fs.ReleaseArchive(archive);
  return got;
}

void BM_ReadFromDisk(benchmark::State& state) {
  Folder folder(static_cast<size_t>(state.range(0)));
  KaFileAnsi fs;
  std::vector<char> buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(fs, folder.path.c_str(), buffer));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  fs.Shutdown();
}
BENCHMARK(BM_ReadFromDisk)->Arg(4096)->Arg(1 << 20);

void BM_ReadFromCache(benchmark::State& state) {
  KaFileAnsi fs;
  std::vector<char> buffer(static_cast<size_t>(state.range(0)), 'x');
  fs.GetCache()->Add("cached.bin", buffer.data(), static_cast<int32_t>(buffer.size()));
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(fs, "cached.bin", buffer));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  fs.Shutdown();
}
BENCHMARK(BM_ReadFromCache)->Arg(4096)->Arg(1 << 20);

void BM_Copy(benchmark::State& state) {
  Folder folder(static_cast<size_t>(state.range(0)));
  KaFileAnsi fs;
  std::string destination = folder.root + "/copy.bin";
  for (auto _ : state) {
    benchmark::DoNotOptimize(fs.Copy(0, destination.c_str(), folder.path.c_str(), true, false, 0, nullptr));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  fs.Shutdown();
}
BENCHMARK(BM_Copy)->Arg(1 << 20);

// The name as the disk has it, and as a server's list might spell it.
void BM_ResolvePath(benchmark::State& state) {
  Folder folder(16);
  std::string name =
      state.range(0) == 0 ? folder.root + "\\Data\\Payload.bin" : folder.root + "\\DATA\\payload.BIN";
  std::string path;
  for (auto _ : state) benchmark::DoNotOptimize(platform::ResolvePath(name.c_str(), path));
}
BENCHMARK(BM_ResolvePath)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
