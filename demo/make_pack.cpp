// Makes or lists a pack of the demo game folder:
//   demo_make_pack create <pack> <main version> <start time> <end time> <entry> <file> [<entry> <file>...]
//   demo_make_pack list <pack>
// create stores each file's bytes as the named entry, zlib-compressed; list prints one line an
// entry: its name, its size and its first line of text.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "pack.h"
#include "pack_manager.h"

namespace {

int Create(int argc, char** argv) {
  if (argc < 8 || (argc - 6) % 2 != 0) return 2;
  const std::string path = argv[2];
  CPackManager packs;
  packs.RegisterDefaults();
  if (!packs.CreatePack(path, false, 0)) return 1;
  CPack* pack = packs.FindPack(path);
  for (int i = 6; i + 1 < argc; i += 2) {
    std::ifstream in(argv[i + 1], std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return 1;
    if (!pack->AddFileData(argv[i], content.data(), static_cast<uint32_t>(content.size()), packs.GetCompress(3, 0),
                           1000, false)) {
      std::fprintf(stderr, "cannot add %s\n", argv[i]);
      return 1;
    }
  }
  pack->SetContentVersions(argv[3], "demo");
  pack->SetTimeRange(static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)),
                     static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)));
  return packs.ClosePack(path) ? 0 : 1;
}

int List(const std::string& path) {
  CPackManager packs;
  packs.RegisterDefaults();
  if (!packs.OpenPackFile(path, 0, "rb", false)) return 1;
  CPack* pack = packs.FindPack(path);
  bool ok = true;
  for (FileInfo* info : pack->GetFileList()) {
    std::string content(info->OriginSize, '\0');
    ok = pack->ReadEntryData(info, content.data()) && ok;
    std::printf("  %s (%u bytes): %s\n", info->Name.c_str(), info->OriginSize, content.substr(0, content.find('\n')).c_str());
  }
  packs.ClosePack(path);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  int result = 2;
  if (command == "create") result = Create(argc, argv);
  if (command == "list" && argc == 3) result = List(argv[2]);
  if (result == 2) {
    std::fprintf(stderr, "usage: %s create <pack> <main version> <start> <end> <entry> <file>...\n"
                         "       %s list <pack>\n", argv[0], argv[0]);
  }
  return result;
}
