// Makes the demo skin archive:
//   demo_make_zip <out.zip> <entry> <file> [<entry> <file>...]
// Each file's bytes are stored deflated under the entry name, with a fixed date, so the same
// sources always give the same archive.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/ka_unzip_writer.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: %s <out.zip> <entry> <file> [<entry> <file>...]\n", argv[0]);
    return 2;
  }
  std::vector<ka_base::ZipEntrySpec> entries;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::ifstream in(argv[i + 1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
      return 1;
    }
    ka_base::ZipEntrySpec entry;
    entry.name = argv[i];
    entry.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    entries.push_back(std::move(entry));
  }
  return ka_base::WriteZip(argv[1], entries) ? 0 : 1;
}
