// A fixture for tests of the pack manager and the file systems over packs: the file-system
// fixture of the base (a private current directory, a disk file system that is the base's, a
// root logger whose lines the test reads), plus packs made two ways: through the pack manager,
// and byte by byte from the container format alone (a version-100 pack, whose table is stored
// plain), so that what the manager and the file systems read does not rest on the writer alone.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../base/tests/ka_file_fixture.h"
#include "ka_md5.h"
#include "pack_format.h"
#include "pack_manager.h"
#include "unpack_file.h"

namespace pack_test {

// One entry of a test pack: its stored name, its content and its storage method. A pack built by
// hand stores the content as it is and only records the method.
struct Entry {
  std::string name;
  std::string content;
  uint32_t mode = 1;
};

// Little-endian u32 and length-prefixed strings, as every pack stores them.
inline std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}
inline std::string Str(const std::string& text) { return U32(static_cast<uint32_t>(text.size())) + text; }

// The 36-byte kind-tag record of kind 0 to 3.
inline std::string TagRecord(int kind) { return PackKindTag(kind) + std::string(1, '\0'); }

inline std::string Digest(const std::string& content) {
  ka_base::KaMD5 md5;
  md5.Update(content.data(), content.size());
  md5.Final();
  return std::string(reinterpret_cast<const char*>(md5.GetDigest()), 16);
}

// A version-100 pack built from the format alone: tag record, header at 36, the entries' bytes
// stored as they are (method 1) from 76 on, then the plain table, which the header points at.
inline std::string BuildPack100(int kind, const std::vector<Entry>& entries, const std::string& mainVersion,
                                uint32_t start, uint32_t end, const std::string& type = kNormalPackType) {
  std::string header = Str(type) + U32(100);
  uint32_t dataStart = static_cast<uint32_t>(36 + header.size() + 16);
  std::string data;
  std::string records;
  for (const Entry& entry : entries) {
    records += Str(entry.name) + U32(dataStart + static_cast<uint32_t>(data.size())) +
               U32(static_cast<uint32_t>(entry.content.size())) + U32(static_cast<uint32_t>(entry.content.size())) +
               U32(entry.mode) + U32(0) + U32(1000) + Digest(entry.content);
    data += entry.content;
  }
  std::string table = Str(mainVersion) + Str("sub") + U32(start) + U32(end) + records;
  uint32_t tableOffset = dataStart + static_cast<uint32_t>(data.size());
  header += U32(tableOffset) + U32(static_cast<uint32_t>(table.size())) + U32(static_cast<uint32_t>(entries.size())) +
            U32(0);
  return TagRecord(kind) + header + data + table;
}

class PackManagerTest : public ka_base::FileSystemTest {
 protected:
  // The kind of a file's tag record, read past the code under test.
  static int KindOf(const std::string& path) {
    std::string bytes = Read(path);
    if (bytes.size() < 36) return kPackKindNone;
    return PackKindOfRecord(bytes.data(), 36);
  }

  // A pack made through a manager of its own: the entries, the content versions and the time
  // range, then closed (tag 0).
  static void MakePack(const std::string& path, const std::vector<Entry>& entries, const std::string& mainVersion,
                       uint32_t start, uint32_t end) {
    CPackManager manager;
    manager.RegisterDefaults();
    ASSERT_TRUE(manager.CreatePack(path, false, 0));
    CPack* pack = manager.FindPack(path);
    for (const Entry& entry : entries) {
      ASSERT_TRUE(pack->AddFileData(entry.name, entry.content.data(), static_cast<uint32_t>(entry.content.size()),
                                    manager.GetCompress(entry.mode, 0), 1000, true))
          << entry.name;
    }
    pack->SetContentVersions(mainVersion, "sub");
    pack->SetTimeRange(start, end);
    ASSERT_TRUE(manager.ClosePack(path));
  }

  // The content of an entry read through a view; "<missing>" when the pack has no such entry,
  // "<unreadable>" when its view does not open.
  static std::string Content(CPack& pack, const std::string& name) {
    FileInfo* entry = pack.FindEntry(name);
    if (entry == nullptr) return "<missing>";
    std::unique_ptr<CUnpackFile> view(pack.ReadFile(entry));
    if (!view) return "<unreadable>";
    std::string content(view->GetSize(), '\0');
    if (!content.empty()) content.resize(static_cast<size_t>(view->Read(static_cast<int32_t>(content.size()), content.data())));
    return content;
  }

  // Every entry name of the pack, in its order.
  static std::vector<std::string> EntryNames(CPack& pack) {
    std::vector<std::string> names;
    for (FileInfo* entry : pack.GetFileList()) names.push_back(entry->Name);
    return names;
  }
};

}  // namespace pack_test
