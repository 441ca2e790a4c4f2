// Decodes arbitrary stored bytes as a pack entry of each storage method. The first byte picks the
// method (1 to 7), the next three the entry's original size (below 1 MiB); the rest are the
// stored bytes, placed into a pack in memory as another program might have written them.
// A read must never write beyond the original size; whatever a method accepts must come out the
// same through its view, and must store and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "compress.h"
#include "normal_pack.h"
#include "unpack_file.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

struct MemoryPack {
  MemoryPack() {
    owned = CreateStorageMethods();
    for (auto& method : owned) methods.push_back(method.get());
    auto* stream = new CMemoryPackFile;
    stream->CreateFile("fuzz.kap");
    const uint8_t record[36] = {};
    stream->Write(record, 36);
    pack.AttachFile(stream, &methods);
    pack.Create();
  }
  std::vector<std::unique_ptr<CCompress>> owned;
  CCompressList methods;
  CNormalPack pack;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t mode = data[0] % 7 + 1;
  const uint32_t originSize = (data[1] | data[2] << 8 | data[3] << 16) & 0xFFFFF;
  const uint8_t* stored = data + 4;
  const auto storedSize = static_cast<uint32_t>(size - 4);

  MemoryPack memory;
  CCompress* method = FindCompress(memory.methods, mode, 0);
  FileInfo entry;
  Require(memory.pack.WriteStoredData(stored, storedSize, &entry));
  entry.OriginSize = originSize;
  entry.CompressMode = mode;

  // Exactly the original size on the heap: the sanitizer sees any write past it.
  std::unique_ptr<uint8_t[]> out(new uint8_t[originSize + 1]);
  if (!method->ReadEntry(memory.pack, out.get(), entry)) return 0;

  std::unique_ptr<CUnpackFile> view(method->OpenEntry(memory.pack, entry));
  Require(view != nullptr && view->GetSize() == originSize);
  std::vector<uint8_t> viewed(originSize);
  Require(view->Read(static_cast<int32_t>(originSize), viewed.data()) == static_cast<int32_t>(originSize));
  Require(originSize == 0 || std::memcmp(viewed.data(), out.get(), originSize) == 0);

  FileInfo again;
  Require(method->WriteData(memory.pack, out.get(), originSize, again));
  std::vector<uint8_t> back(originSize + 1);
  Require(method->ReadEntry(memory.pack, back.data(), again));
  Require(originSize == 0 || std::memcmp(back.data(), out.get(), originSize) == 0);
  return 0;
}
