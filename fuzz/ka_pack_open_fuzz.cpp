// Opens a pack from arbitrary bytes, as the pack manager does after the kind-tag record: reads
// the header and the table (repairing a version-101 table), reads every entry through its
// storage method, then changes and saves the pack and opens the result again. A repaired table
// must save into a pack that opens with exactly the same entries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compress.h"
#include "normal_pack.h"
#include "pack_file.h"
#include "unpack_file.h"

namespace {

std::set<std::string> NamesOf(CNormalPack& pack) {
  std::set<std::string> names;
  for (FileInfo* entry : pack.GetFileList()) names.insert(entry->Name);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<std::unique_ptr<CCompress>> owned = CreateStorageMethods();
  static CCompressList methods = [] {
    CCompressList list;
    for (auto& method : owned) list.push_back(method.get());
    return list;
  }();

  auto* stream = new CMemoryPackFile;
  stream->Create("fuzz.kap");
  stream->Write(data, static_cast<int32_t>(size));
  stream->Seek(36, 0);
  CNormalPack pack;
  pack.AttachFile(stream, &methods);
  if (!pack.Open()) return 0;
  std::string type;
  uint32_t version = 0;
  pack.GetType(type, version);

  std::vector<uint8_t> content;
  for (FileInfo* entry : pack.GetFileList()) {
    std::unique_ptr<CUnpackFile> view(pack.ReadFile(entry));
    if (view != nullptr) {
      char piece[4096];
      while (view->Read(sizeof(piece), piece) > 0) {
      }
    }
    if (entry->OriginSize <= (1u << 20)) {
      content.resize(entry->OriginSize + 1);
      pack.ReadEntryData(entry, content.data());
    }
  }

  // A table area that claims to reach far past the file moves the data end out to it; saving then
  // lengthens a memory stream that far, beyond what a fuzzing run may allocate.
  if (pack.GetDataEnd() > (uint64_t{64} << 20)) return 0;
  pack.AddFileData("fuzz\\added", "added", 5, methods[0], 1, true);
  if (!pack.Save()) return 0;
  const std::set<std::string> saved = NamesOf(pack);
  const int32_t savedSize = stream->GetSize();
  auto* again = new CMemoryPackFile;
  again->Create("again.kap");
  again->Write(stream->Data(), savedSize);
  again->Seek(36, 0);
  CNormalPack reopened;
  reopened.AttachFile(again, &methods);
  // A version-100 table is not repaired when read: its first save may still hold overlaps, which
  // the reopening repairs away.
  if (!reopened.Open() || (version == kPackVersion101 && NamesOf(reopened) != saved)) __builtin_trap();
  return 0;
}
