/*
 * Checks that IsSafeServerPath accepts relative names with either slash, dots inside names and
 * high bytes, and refuses empty names or components, rooted or drive paths, ".." components and
 * control characters.
 */
#include "server_path.h"

#include <gtest/gtest.h>

TEST(ServerPath, OnlyNamesInsideTheGameFolderPass) {
  const char* good[] = {"game.exe", "data\\a.kap", "data/sub/b.dat", "a..b", ".hidden", "data\\.\\c", "\xD7\xCA\xD4\xB4.kap"};
  for (const char* name : good) EXPECT_TRUE(IsSafeServerPath(name)) << name;
  const char* bad[] = {"", "\\etc\\passwd", "/etc/passwd", "C:\\game.exe", "c:game.exe", "..\\x", "data\\..\\..\\x",
                       "data/..", "data\\\\x", "data\\", "a\tb", "a\x7F", "a\nb", "\\\\server\\share\\x"};
  for (const char* name : bad) EXPECT_FALSE(IsSafeServerPath(name)) << name;
}
