// Normal packs: reading an entry stored unchanged against reading the same bytes from a plain
// file, and opening a pack of 100,000 entries against only reading and decoding its table.
// Printed as ratios: stored-entry speed relative to the plain file (goal >= 0.8), and the open's
// time relative to the table's read and decode (goal <= 2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arithmetic.h"
#include "bench_ratio.h"
#include "compress.h"
#include "normal_pack.h"
#include "pack_format.h"
#include "platform/temp_dir.h"
#include "unpack_file.h"

namespace {

// The seven storage methods, as a pack manager holds them.
struct Methods {
  Methods() {
    for (auto& method : owned) list.push_back(method.get());
  }
  std::vector<std::unique_ptr<CCompress>> owned = CreateStorageMethods();
  CCompressList list;
};

// A pack file in a private folder, created with the entries that fill() adds.
class PackOnDisk {
 public:
  template <typename Fill>
  PackOnDisk(const char* name, Fill fill) : m_folder(platform::MakeTempDirectory("ka_pack_bench_")) {
    path = m_folder + "/" + name;
    auto* stream = new CAnsiPackFile;
    stream->CreateFile(path.c_str());
    const std::string record = PackKindTag(0) + '\0';
    stream->Write(record.data(), 36);
    CNormalPack pack;
    pack.AttachFile(stream, &methods.list);
    pack.Create();
    fill(pack, methods.list);
    pack.Save();
  }
  ~PackOnDisk() { platform::RemoveTree(m_folder); }

  // The pack opened for reading.
  std::unique_ptr<CNormalPack> Open() {
    auto* stream = new CAnsiPackFile;
    stream->OpenFile(path.c_str(), "rb");
    stream->Seek(36, 0);
    auto pack = std::make_unique<CNormalPack>();
    pack->AttachFile(stream, &methods.list);
    pack->Open();
    return pack;
  }

  Methods methods;
  std::string path;

 private:
  std::string m_folder;
};

std::string Content(size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 131 + (i >> 9));
  return content;
}

void BM_PackStoredRead(benchmark::State& state) {
  const std::string content = Content(static_cast<size_t>(state.range(0)));
  PackOnDisk disk("stored.kap", [&](CNormalPack& pack, CCompressList& methods) {
    pack.AddFileData("other", "x", 1, methods[0], 1, false);
    pack.AddFileData("data\\entry.bin", content.data(), static_cast<uint32_t>(content.size()), methods[0], 1, false);
  });
  auto pack = disk.Open();
  CByteBuffer out;
  for (auto _ : state) {
    std::unique_ptr<CUnpackFile> view(pack->ReadFileByName("data\\entry.bin"));
    benchmark::DoNotOptimize(view->ReadAll(out));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackStoredRead)->Arg(4096)->Arg(1 << 20);

// The same bytes as a loose file: opened, read whole and closed each time.
void BM_PlainFileRead(benchmark::State& state) {
  const std::string content = Content(static_cast<size_t>(state.range(0)));
  const std::string folder = platform::MakeTempDirectory("ka_pack_bench_");
  const std::string path = folder + "/entry.bin";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
  std::vector<char> out(content.size());
  for (auto _ : state) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(out.data(), 1, out.size(), in));
    std::fclose(in);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  platform::RemoveTree(folder);
}
BENCHMARK(BM_PlainFileRead)->Arg(4096)->Arg(1 << 20);

// A pack of n small entries with names as the pack file system writes them.
PackOnDisk& ManyEntries(int64_t n) {
  static PackOnDisk disk("many.kap", [n](CNormalPack& pack, CCompressList& methods) {
    for (int64_t i = 0; i < n; ++i) {
      const std::string name = "data\\maps\\region" + std::to_string(i % 97) + "\\tile" + std::to_string(i) + ".dat";
      pack.AddFileData(name, name.data(), 8, methods[0], 1, false);
    }
  });
  return disk;
}

void BM_PackOpen(benchmark::State& state) {
  PackOnDisk& disk = ManyEntries(state.range(0));
  for (auto _ : state) {
    auto pack = disk.Open();
    benchmark::DoNotOptimize(pack->IsModified());
  }
}
BENCHMARK(BM_PackOpen)->Arg(100000)->Unit(benchmark::kMillisecond);

// Only the table's bytes: read from the file and decoded, nothing parsed.
void BM_TableReadAndDecode(benchmark::State& state) {
  PackOnDisk& disk = ManyEntries(state.range(0));
  const PackInfo info = disk.Open()->GetInfo();
  for (auto _ : state) {
    std::FILE* in = std::fopen(disk.path.c_str(), "rb");
    std::fseek(in, static_cast<long>(info.mTableOffset) + 8, SEEK_SET);
    std::vector<uint8_t> coded(info.mTableSizeInPack);
    std::fread(coded.data(), 1, coded.size(), in);
    std::fclose(in);
    std::vector<uint8_t> plain(info.mTableOriginSize);
    uint32_t size = info.mTableOriginSize;
    CZlibArithmeticEncryptType1 codec;
    benchmark::DoNotOptimize(codec.Decode(coded.data(), info.mTableSizeInPack, plain.data(), size));
  }
}
BENCHMARK(BM_TableReadAndDecode)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndCompare(
      argc, argv,
      {{"BM_PlainFileRead/", "BM_PackStoredRead/", "stored entry read speed / plain file read speed (goal >= 0.8)"},
       {"BM_PackOpen/", "BM_TableReadAndDecode/", "pack open / table read and decode (goal <= 2)"}});
}
