/*
 * Checks the path helpers mostly through tables of inputs and expected results, streaming the
 * input path into the failure message so that a broken row can be told from its neighbours. The
 * splitting and joining helpers write into caller buffers and take each buffer's size, so their
 * tests also cover cut results and the `const char*` thrown when the path itself is null. The
 * expected strings fix where the punctuation goes: a directory keeps its trailing separator, a
 * drive keeps its colon, and an extension comes without its dot.
 */
#include "ka_path.h"

#include <gtest/gtest.h>

#include <string>

namespace ka_base {
namespace {

// Null and empty paths, a lone separator, a bare drive and a server with or without its share
// count as roots. A separator after the drive, server or share ends that: "C:" is a root but "C:\"
// is not.
TEST(KaPath, Roots) {
  struct Case {
    const char* path;
    bool root;
  } cases[] = {
      {"", true},
      {"C:", true},
      {"\\", true},
      {"/", true},
      {"\\\\", true},
      {"\\\\server", true},
      {"\\\\server\\share", true},
      {"//server/share", true},
      {"C:\\", false},
      {"C:\\a", false},
      {"a", false},
      {"\\a", false},
      {"\\\\server\\", false},
      {"\\\\server\\share\\", false},
      {"\\\\server\\share\\dir", false},
      {"\\\\\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPathRoot(c.path), c.root) << c.path;
  EXPECT_TRUE(IsPathRoot(nullptr));
}

// The extension starts at the last dot behind the last separator, so "a/b.c/d.e.f" gives "a/b.c/",
// "d.e" and "f", and the dot in the directory is left alone. A leading dot leaves the name empty,
// and a trailing dot belongs to neither part. A server and share stay in the directory, with an
// empty drive.
TEST(KaPath, SplitPathParts) {
  struct Case {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\games\\data\\file.tga", "C:", "\\games\\data\\", "file", "tga"},
      {"dir.d\\file", "", "dir.d\\", "file", ""},
      {"a/b.c/d.e.f", "", "a/b.c/", "d.e", "f"},
      {"dir\\", "", "dir\\", "", ""},
      {"C:name.", "C:", "", "name", ""},
      {".hidden", "", "", "", "hidden"},
      {"plain", "", "", "plain", ""},
      {"", "", "", "", ""},
      {"\\\\server\\share\\x.y", "", "\\\\server\\share\\", "x", "y"},
  };
  for (const Case& c : cases) {
    char drive[8], directory[64], name[64], extension[64];
    SplitPath(c.path, drive, sizeof drive, directory, sizeof directory, name, sizeof name, extension,
              sizeof extension);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(directory, c.directory) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
  // Parts are cut to their buffers; a null buffer is skipped.
  char directory[5], name[3];
  // Each size includes the terminator: five bytes hold "long" without its separator, and three
  // hold "fi".
  SplitPath("long\\directory\\filename.ext", nullptr, 0, directory, sizeof directory, name, sizeof name,
            nullptr, 0);
  EXPECT_STREQ(directory, "long");
  EXPECT_STREQ(name, "fi");
  // Null outputs were accepted just above, so here it is the null path that throws.
  EXPECT_THROW(SplitPath(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), const char*);
}

// A missing separator is added after a non-empty directory, and a dot only before a non-empty
// extension. An existing slash of either kind is kept, and null parts count as empty.
TEST(KaPath, MakePathJoinsParts) {
  struct Case {
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
    const char* path;
  } cases[] = {
      {"C:", "\\games", "file", "tga", "C:\\games\\file.tga"},
      {"", "dir/", "file", "", "dir/file"},
      {nullptr, "dir\\", "file", nullptr, "dir\\file"},
      {"", "", "file", "txt", "file.txt"},
      {nullptr, nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    char path[64];
    MakePath(path, sizeof path, c.drive, c.directory, c.name, c.extension);
    EXPECT_STREQ(path, c.path);
  }
  char small[8];
  // The whole path would be "C:\dir\file.ext"; eight bytes leave room for seven characters and the
  // terminator.
  MakePath(small, sizeof small, "C:", "\\dir", "file", "ext");
  EXPECT_STREQ(small, "C:\\dir\\");
  EXPECT_THROW(MakePath(nullptr, 0, "", "", "", ""), const char*);
}

// Twenty bytes are nineteen characters plus the terminator, so in the last case the x's survive
// and every y is dropped. Letter case is kept, unlike in KaPathParts.
TEST(KaPath, ExtensionsAreCutToTheirTwentyByteText) {
  EXPECT_STREQ(GetPathExtension("a.tga"), "tga");
  EXPECT_STREQ(GetPathExtension("dir.d\\file"), "");
  EXPECT_STREQ(GetPathExtension("dir.d/"), "");
  EXPECT_STREQ(GetPathExtension("archive.tar.GZ"), "GZ");
  EXPECT_STREQ(GetPathExtension(nullptr), "");
  const std::string nineteen(19, 'x');
  EXPECT_EQ(std::string(GetPathExtension(("f." + nineteen).c_str())), nineteen);
  EXPECT_EQ(std::string(GetPathExtension(("f." + nineteen + "yyyyyyyyyyyyyy").c_str())), nineteen);
}

// Only a component that is exactly ".." is refused, so "..a\b.." passes. Empty components fail,
// which rules out leading, doubled and trailing separators. Control characters, 0x7F and drive
// prefixes fail too, while bytes above 0x7F are accepted.
TEST(KaPath, SafeRelativePaths) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"game.kap", true},  {"data\\foo.dat", true}, {"data/sub/foo.dat", true},
      {"./a", true},       {"..a\\b..", true},      {"\xD6\xD0\xCE\xC4.txt", true},
      {"", false},         {"\\abs", false},        {"/abs", false},
      {"C:\\x", false},    {"C:x", false},          {"..", false},
      {"a\\..\\b", false}, {"a/../../b", false},    {"a\\\\b", false},
      {"a\\", false},      {"a/", false},           {"a\tb", false},
      {"a\x7F", false},    {"a\nb", false},         {"\\\\server\\share", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kaIsSafeRelativePath(c.name), c.safe) << c.name;
  EXPECT_FALSE(kaIsSafeRelativePath(nullptr));
}

TEST(KaPath, PartsAreKeptInLowerCase) {
  KaPathParts parts("C:\\Games\\Data\\Skin.TGA");
  EXPECT_STREQ(parts.GetDrive(), "c:");
  EXPECT_STREQ(parts.GetExtension(), "tga");
  EXPECT_STREQ(parts.GetFileName().c_str(), "skin.tga");
  // The directory comes back with the drive in front, where SplitPath returns the two separately.
  EXPECT_STREQ(parts.GetDirectory().c_str(), "c:\\games\\data\\");
  // No extension: the name alone, without a dot that would name another file on this system.
  KaPathParts bare("Dir\\README");
  EXPECT_STREQ(bare.GetFileName().c_str(), "readme");
  EXPECT_STREQ(bare.GetDirectory().c_str(), "dir\\");
}

}  // namespace
}  // namespace ka_base
