// The file systems over packs. A read through the combined file system (the disk asked first,
// then the pack file system, the entry opened as an archive) against reading the same entry
// through a view of the pack directly; and a digest question answered from the pack file
// system's index (the name brought into normal form, one hash lookup) against a bare hash-map
// lookup of the stored name. Everything happens in a private temporary folder.
//
// The ratios printed are direct time / file-system time: the file system's speed as a share of
// the direct way (1.00 means the layers cost nothing).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "ka_archive.h"
#include "ka_file_ansi.h"
#include "ka_pack_and_ansi_manager.h"
#include "ka_pack_manager.h"
#include "pack_manager.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "unpack_file.h"

namespace {

using ka_base::KaArchive;

constexpr int kIndexEntries = 20000;

std::string EntryName(int64_t mode, int64_t size) {
  return "data\\m" + std::to_string(mode) + "_" + std::to_string(size) + ".bin";
}
std::string SmallName(int i) { return "data\\dir" + std::to_string(i % 100) + "\\file" + std::to_string(i) + ".txt"; }

// A temporary current folder with "game.kap": one entry of each benchmarked method and size, and
// many small ones so that the index has a realistic size. The pack file system and the combined
// file system are made over it as the launcher makes them.
class PackFolder {
 public:
  PackFolder() : previous(platform::CurrentDirectory()), root(platform::MakeTempDirectory("ka_pack_fs_bench_")) {
    platform::SetCurrentDirectory(root.c_str());
    CPackManager maker;
    maker.RegisterDefaults();
    maker.CreatePack("game.kap", false, 0);
    CPack* pack = maker.FindPack("game.kap");
    for (int64_t mode : {1, 3}) {
      for (int64_t size : {4096, 1 << 20}) {
        std::string content;
        for (int i = 0; static_cast<int64_t>(content.size()) < size; ++i) content += std::to_string(i) + " ";
        content.resize(static_cast<size_t>(size));
        pack->AddFileData(EntryName(mode, size), content.data(), static_cast<uint32_t>(size),
                          maker.GetCompress(static_cast<uint32_t>(mode), 0), 0, false);
      }
    }
    for (int i = 0; i < kIndexEntries; ++i) {
      std::string content = SmallName(i);
      pack->AddFileData(SmallName(i), content.data(), static_cast<uint32_t>(content.size()), maker.GetCompress(1, 0),
                        0, false);
    }
    maker.ClosePack(pack);

    auto* packs = new CKaPackManager;
    packs->AddPack("game.kap", false, false);
    packFileSystem = packs;
    combined = std::make_unique<CKaPackAndAnsiManager>(packs, &disk);
    direct.RegisterDefaults();
    direct.OpenPackFile("game.kap", 0, "rb", false);
  }
  ~PackFolder() {
    combined.reset();
    disk.Shutdown();
    direct.ClosePack("game.kap");
    platform::SetCurrentDirectory(previous.c_str());
    platform::RemoveTree(root);
  }

  std::string previous;
  std::string root;
  ka_base::KaFileAnsi disk;
  CKaPackManager* packFileSystem = nullptr;
  std::unique_ptr<CKaPackAndAnsiManager> combined;
  CPackManager direct;
};

PackFolder& Folder() {
  static PackFolder folder;
  return folder;
}

void BM_FileSystem(benchmark::State& state) {
  PackFolder& folder = Folder();
  std::string name = EntryName(state.range(0), state.range(1));
  std::vector<char> buffer(static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    KaArchive* archive = folder.combined->OpenArchive(name.c_str(), 0, nullptr);
    if (archive == nullptr) {
      state.SkipWithError("the entry did not open");
      break;
    }
    benchmark::DoNotOptimize(archive->Serialize(buffer.data(), static_cast<int32_t>(buffer.size())));
    folder.combined->ReleaseArchive(archive);
  }
  state.SetBytesProcessed(state.iterations() * state.range(1));
}

void BM_PackView(benchmark::State& state) {
  PackFolder& folder = Folder();
  CPack* pack = folder.direct.FindPack("game.kap");
  FileInfo* entry = pack->FindEntry(EntryName(state.range(0), state.range(1)));
  std::vector<char> buffer(static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    std::unique_ptr<CUnpackFile> view(pack->ReadFile(entry));
    if (!view) {
      state.SkipWithError("the entry did not open");
      break;
    }
    benchmark::DoNotOptimize(view->Read(static_cast<int32_t>(buffer.size()), buffer.data()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(1));
}

void Reads(benchmark::internal::Benchmark* b) {
  for (int64_t mode : {1, 3}) {
    for (int64_t size : {4096, 1 << 20}) b->Args({mode, size});
  }
}
BENCHMARK(BM_FileSystem)->Apply(Reads);
BENCHMARK(BM_PackView)->Apply(Reads);

// Names as a caller writes them: forward slashes and capitals.
std::vector<std::string> CallerNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kIndexEntries; i += 7) {
    std::string name = "Data/Dir" + std::to_string(i % 100) + "/File" + std::to_string(i) + ".txt";
    names.push_back(name);
  }
  return names;
}

void BM_IndexMD5(benchmark::State& state) {
  PackFolder& folder = Folder();
  std::vector<std::string> names = CallerNames();
  uint8_t digest[16];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(folder.packFileSystem->GetFileMD5(names[i].c_str(), digest));
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_IndexMD5);

void BM_MapMD5(benchmark::State& state) {
  PackFolder& folder = Folder();
  std::unordered_map<std::string, const FileInfo*> map;
  for (FileInfo* entry : folder.direct.FindPack("game.kap")->GetFileList()) map[entry->Name] = entry;
  std::vector<std::string> names;
  for (const std::string& name : CallerNames()) names.push_back(NormalizePackPath(name));
  uint8_t digest[16];
  size_t i = 0;
  for (auto _ : state) {
    auto found = map.find(names[i]);
    benchmark::DoNotOptimize(std::copy(found->second->MD5, found->second->MD5 + 16, digest));
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_MapMD5);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndCompare(argc, argv,
                              {{"BM_PackView/", "BM_FileSystem/", "pack view time / file-system time (method/size)"},
                               {"BM_MapMD5", "BM_IndexMD5", "hash lookup time / file-system digest time"}});
}
