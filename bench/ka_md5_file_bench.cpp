// Digests files with MD5File, the way the updater digests the game's files: through the engine's
// file system, in 10,240-byte blocks. Prints one line per file in md5sum's form ("<digest>  <name>"),
// so that md5_file_vs_md5sum.sh can time this program against md5sum on the same file and check
// that both agree. The names are the engine's (Windows names are mapped as the file system does).
//
//   ka_md5_file_bench FILE...
#include <cstdio>

#include "ka_md5.h"
#include "ka_str.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    ka_base::KaMD5 md5;
    if (!md5.DigestFile(argv[i])) {
      std::fprintf(stderr, "%s: cannot digest %s\n", argv[0], argv[i]);
      status = 1;
      continue;
    }
    std::printf("%s  %s\n", md5.ToString().c_str(), argv[i]);
  }
  return status;
}
