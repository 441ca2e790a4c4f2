/*
 * Exercises the file layer on a real folder: Windows-style names resolved to Linux paths, open
 * modes and sharing, attributes, directories, pattern listing and status. The fixture makes a
 * temporary folder current before a test and puts the old one back afterwards, so the tests can
 * use short relative names. Contents are mostly prepared and checked with plain Linux calls, so
 * that an error in the name mapping cannot cancel itself out. Failures are judged by the FileError
 * value and by what is left on disk.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/native_text.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

// Each test runs in a private folder of its own, which is also the current directory.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the chdir, because TearDown needs it to get back.
    previous = CurrentDirectory();
    root = MakeTempDirectory("files_test_");
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(chdir(root.c_str()), 0);
  }
  void TearDown() override {
    // The process must leave the folder before it is removed. If this assertion fails, TearDown
    // returns here and the tree stays.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_TRUE(RemoveTree(root));
  }

  // Fixture files are made with plain Linux paths, past the layer under test.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
  }
  static std::vector<std::string> Names(const char* pattern) {
    std::vector<DirEntry> entries;
    EXPECT_TRUE(ListDirectory(pattern, entries)) << pattern;
    std::vector<std::string> names;
    // The trailing slash puts name and kind into one string: sub.d comes back as "sub.d/". The
    // order of the listing is kept, so the tests check that as well.
    for (const DirEntry& entry : entries) names.push_back(entry.name + (entry.isDirectory ? "/" : ""));
    return names;
  }

  std::string previous;
  std::string root;
};

// The drive letter is dropped and what follows it decides: C:\games\x.dat is absolute and gives
// /games/x.dat, while D:x.dat has no slash after the colon and stays relative. A bare C: gives the
// root. Repeated slashes inside a name collapse to one, but a trailing slash is kept.
TEST_F(FilesTest, WindowsNamesMapOntoTheTree) {
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"a\\b\\c.txt", "a/b/c.txt"},
      {"a/b\\c", "a/b/c"},
      {"C:\\games\\x.dat", "/games/x.dat"},
      {"c:/games", "/games"},
      {"C:", "/"},
      {"C:\\", "/"},
      {"D:x.dat", "x.dat"},
      {"\\tmp", "/tmp"},
      {"a\\\\b//c", "a/b/c"},
      {"dir\\", "dir/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string path;
    ASSERT_TRUE(ResolvePath(c.name, path)) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
  // Two leading slashes of either kind mean a network share, which is refused. The output string
  // must then keep its old value.
  std::string path = "untouched";
  EXPECT_FALSE(ResolvePath("\\\\server\\share\\x", path));
  EXPECT_FALSE(ResolvePath("//server/share", path));
  EXPECT_EQ(path, "untouched");
}

TEST_F(FilesTest, AnExistingNameIsFoundWithoutRegardToCase) {
  ASSERT_EQ(mkdir("Data", 0777), 0);
  ASSERT_EQ(mkdir("Data/Sub", 0777), 0);
  Write("Data/Sub/Foo.dat", "old");

  std::string path;
  ASSERT_TRUE(ResolvePath("data\\sub\\foo.DAT", path));
  EXPECT_EQ(path, "Data/Sub/Foo.dat");
  // What does not exist yet is created beside what does, keeping the given case for the new part.
  ASSERT_TRUE(ResolvePath("DATA\\new\\Bar.dat", path));
  EXPECT_EQ(path, "Data/new/Bar.dat");
  // In an absolute path the parts are matched one by one too, so data and SUB both take the
  // spelling found on disk.
  ASSERT_TRUE(ResolvePath((root + "/data/SUB/foo.dat").c_str(), path));
  EXPECT_EQ(path, root + "/Data/Sub/Foo.dat");

  // An update that names the file in another case overwrites it rather than adding a second one.
  std::FILE* file = OpenFile("data\\sub\\foo.dat", "wb", FileShare::kDenyAll, nullptr);
  ASSERT_NE(file, nullptr);
  fputs("new", file);
  fclose(file);
  EXPECT_EQ(Read("Data/Sub/Foo.dat"), "new");
  EXPECT_EQ(Names("data\\sub\\*"), std::vector<std::string>({"Foo.dat"}));
}

TEST_F(FilesTest, TheExactNameWinsOverOthersThatDifferInCase) {
  Write("readme", "lower");
  Write("README", "upper");
  Write("ReadMe", "mixed");
  std::string path;
  ASSERT_TRUE(ResolvePath("ReadMe", path));
  EXPECT_EQ(path, "ReadMe");
  // No exact match: the first in byte order.
  ASSERT_TRUE(ResolvePath("rEADME", path));
  // Capitals sort before small letters: at the second byte E (0x45) comes before e (0x65), so
  // README precedes ReadMe, and both precede readme.
  EXPECT_EQ(path, "README");
}

TEST_F(FilesTest, NativeNamesAreUtf8OnDisk) {
  const std::string gbkName = "\xD6\xD0\xCE\xC4.txt";  // "中文.txt" in GBK
  const std::string utf8Name = "\xE4\xB8\xAD\xE6\x96\x87.txt";
  std::FILE* file = OpenFile(gbkName.c_str(), "wb", FileShare::kDenyAll, nullptr);
  ASSERT_NE(file, nullptr);
  fclose(file);
  // The conversion is checked in both directions: the disk holds the UTF-8 name, and the listing
  // below hands the GBK name back.
  EXPECT_TRUE(Exists(utf8Name));
  EXPECT_EQ(Names("*.txt"), std::vector<std::string>({gbkName}));
  // Bytes that are no GBK text reach the disk as they are, and come back the same.
  EXPECT_EQ(NativeToUtf8("\xFF\xFF"), "\xFF\xFF");
  EXPECT_EQ(Utf8ToNative("\xFF"), "\xFF");
  EXPECT_EQ(NativeToUtf8("plain"), "plain");
}

TEST_F(FilesTest, OpenModes) {
  Write("f", "abc");
  FileError error;
  // "w" empties, "a" appends, "x" refuses an existing file and creates a new one.
  std::FILE* file = OpenFile("f", "ab", FileShare::kDenyAll, &error);
  ASSERT_NE(file, nullptr);
  fputs("de", file);
  fclose(file);
  EXPECT_EQ(Read("f"), "abcde");
  EXPECT_EQ(OpenFile("f", "wbx", FileShare::kDenyAll, &error), nullptr);
  EXPECT_EQ(error, FileError::kExists);
  // The refusal must come before any truncation, so the five bytes are still there.
  EXPECT_EQ(Read("f"), "abcde");
  file = OpenFile("g", "wtx", FileShare::kDenyAll, &error);
  ASSERT_NE(file, nullptr);
  // A successful open also resets the error, which still held kExists from the refused open above.
  EXPECT_EQ(error, FileError::kNone);
  fclose(file);
  EXPECT_TRUE(Exists("g"));
  file = OpenFile("f", "wb", FileShare::kDenyAll, &error);
  ASSERT_NE(file, nullptr);
  fclose(file);
  EXPECT_EQ(Read("f"), "");

  // "D": the name goes at once, the stream still works.
  file = OpenFile("temp", "wbD", FileShare::kDenyAll, &error);
  ASSERT_NE(file, nullptr);
  // Linux keeps an unlinked file usable until its last descriptor is closed, which is why the
  // write below can succeed.
  EXPECT_FALSE(Exists("temp"));
  EXPECT_EQ(fputs("x", file), 1);
  fclose(file);
  EXPECT_FALSE(Exists("temp"));

  // A mode string that is not accepted gives kBadName even though the file name is fine. This
  // covers x combined with r, and the update mode r+.
  for (const char* bad : {"", "q", "rx", "wz", "r+"}) {
    EXPECT_EQ(OpenFile("f", bad, FileShare::kDenyAll, &error), nullptr) << bad;
    EXPECT_EQ(error, FileError::kBadName) << bad;
  }
  EXPECT_EQ(OpenFile("missing", "rb", FileShare::kDenyAll, &error), nullptr);
  EXPECT_EQ(error, FileError::kNotFound);
  ASSERT_EQ(mkdir("dir", 0777), 0);
  // On Linux a plain fopen of a directory for reading succeeds and only the read fails, so this
  // refusal has to come from the layer itself.
  EXPECT_EQ(OpenFile("dir", "rb", FileShare::kDenyAll, &error), nullptr);
  EXPECT_EQ(error, FileError::kOther);
}

TEST_F(FilesTest, ShareModesKeepWritersApart) {
  Write("f", "keep");
  FileError error;
  // Asking for kDenyAll on a read open does not shut out a kDenyWrite writer: the append open
  // further down succeeds while this reader is still held.
  std::FILE* reader = OpenFile("f", "rb", FileShare::kDenyAll, &error);
  ASSERT_NE(reader, nullptr);
  // A deny-all writer cannot have a file that is open elsewhere, and it leaves the file as it was.
  EXPECT_EQ(OpenFile("F", "wb", FileShare::kDenyAll, &error), nullptr);
  EXPECT_EQ(error, FileError::kLocked);
  EXPECT_EQ(Read("f"), "keep");
  // A deny-write writer lets readers be.
  std::FILE* sharing = OpenFile("f", "ab", FileShare::kDenyWrite, &error);
  ASSERT_NE(sharing, nullptr);
  fclose(reader);
  std::FILE* second = OpenFile("f", "rb", FileShare::kDenyAll, &error);
  ASSERT_NE(second, nullptr);
  fclose(second);
  fclose(sharing);

  std::FILE* alone = OpenFile("f", "ab", FileShare::kDenyAll, &error);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(OpenFile("f", "rb", FileShare::kDenyAll, &error), nullptr);
  EXPECT_EQ(error, FileError::kLocked);
  fclose(alone);
  reader = OpenFile("f", "rb", FileShare::kDenyAll, &error);
  EXPECT_NE(reader, nullptr);
  fclose(reader);
}

TEST_F(FilesTest, TheReadOnlyAttributeIsTheOwnerWriteBit) {
  Write("f", "keep");
  ASSERT_EQ(SetWritable("f", false), FileError::kNone);
  FileStatus status;
  ASSERT_TRUE(GetFileStatus("f", status));
  EXPECT_FALSE(status.ownerWrite);
  EXPECT_TRUE(status.ownerRead);
  FileError error;
  EXPECT_EQ(OpenFile("f", "wb", FileShare::kDenyAll, &error), nullptr);
  EXPECT_EQ(error, FileError::kReadOnly);
  // Linux lets the owner of a folder unlink or replace a write-protected file in it, so this
  // refusal, and the one for the rename below, depend on the layer looking at the attribute
  // itself.
  EXPECT_EQ(RemoveFile("f"), FileError::kReadOnly);
  Write("g", "new");
  EXPECT_EQ(RenameFile("g", "f", true), FileError::kReadOnly);
  EXPECT_EQ(Read("f"), "keep");

  ASSERT_EQ(SetWritable("F", true), FileError::kNone);
  ASSERT_TRUE(GetFileStatus("f", status));
  EXPECT_TRUE(status.ownerWrite);
  // The last argument allows replacing. Without it an existing target gives kExists and g stays
  // where it is, so the next call can still move it.
  EXPECT_EQ(RenameFile("g", "f", false), FileError::kExists);
  EXPECT_EQ(RenameFile("g", "f", true), FileError::kNone);
  EXPECT_EQ(Read("f"), "new");
  EXPECT_EQ(RemoveFile("f"), FileError::kNone);
  EXPECT_EQ(RemoveFile("f"), FileError::kNotFound);
  EXPECT_EQ(RenameFile("f", "h", true), FileError::kNotFound);
}

TEST_F(FilesTest, Directories) {
  EXPECT_EQ(MakeDirectory("a"), FileError::kNone);
  // Linux alone would make A beside a; kExists shows that the name is first looked up without
  // regard to case.
  EXPECT_EQ(MakeDirectory("A"), FileError::kExists);
  // Only the last part of a name is created, so a missing parent is an error.
  EXPECT_EQ(MakeDirectory("x\\y"), FileError::kNotFound);
  Write("a/f", "");
  // A directory is not removed as a file, and below it is not removed as a directory until the
  // file inside has gone.
  EXPECT_EQ(RemoveFile("a"), FileError::kOther);
  EXPECT_EQ(RemoveDirectory("A"), FileError::kNotEmpty);
  EXPECT_EQ(RemoveFile("A\\F"), FileError::kNone);
  EXPECT_EQ(RemoveDirectory("A"), FileError::kNone);
  EXPECT_EQ(RemoveDirectory("a"), FileError::kNotFound);

  ASSERT_EQ(MakeDirectory("Work"), FileError::kNone);
  ASSERT_TRUE(SetCurrentDirectory("work"));
  // The folder was entered as "work" but is reported with its spelling on disk.
  EXPECT_EQ(CurrentDirectory(), root + "/Work");
  EXPECT_FALSE(SetCurrentDirectory("nowhere"));
}

TEST_F(FilesTest, FindPatterns) {
  for (const char* name : {"a.txt", "B.TXT", "c.dat", "noext", "[x].txt", ".hidden"}) Write(name, "");
  ASSERT_EQ(mkdir("sub.d", 0777), 0);
  // The patterns follow Windows habits rather than those of a Linux shell: *.* also matches names
  // without a dot, noext.* matches noext, a leading dot hides nothing, and brackets are plain
  // characters. Results come in byte order, so .hidden (0x2E) is before B (0x42), [ (0x5B) and a
  // (0x61).
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*", {".hidden", "B.TXT", "[x].txt", "a.txt", "c.dat", "noext", "sub.d/"}},
      {"*.*", {".hidden", "B.TXT", "[x].txt", "a.txt", "c.dat", "noext", "sub.d/"}},
      {"*.txt", {"B.TXT", "[x].txt", "a.txt"}},
      {"?.TXT", {"B.TXT", "a.txt"}},
      {"[x].txt", {"[x].txt"}},
      {"noext.*", {"noext"}},
      {"A.TXT", {"a.txt"}},
      {"*.none", {}},
      {".\\*.dat", {"c.dat"}},
  };
  // Names expects the listing to succeed, so *.none checks that no match is an empty result and
  // not a failure.
  for (const Case& c : cases) EXPECT_EQ(Names(c.pattern), c.names) << c.pattern;
  std::vector<DirEntry> entries;
  EXPECT_FALSE(ListDirectory("missing\\*", entries));
  // A pattern that ends in a slash has no name part to match, so it fails although the folder
  // exists.
  EXPECT_FALSE(ListDirectory("sub.d\\", entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(FilesTest, ALinkIsListedAsAFileSoThatRemovalNeverFollowsIt) {
  ASSERT_EQ(mkdir("outside", 0777), 0);
  Write("outside/precious", "keep");
  ASSERT_EQ(mkdir("tree", 0777), 0);
  // The target is relative to the folder the link lies in, so it leads out of tree to the outside
  // folder next to it.
  ASSERT_EQ(symlink("../outside", "tree/link"), 0);
  // There is no trailing slash although the target is a directory. A recursive delete that relies
  // on isDirectory would otherwise descend through the link.
  EXPECT_EQ(Names("tree\\*"), std::vector<std::string>({"link"}));
  EXPECT_EQ(RemoveFile("tree\\link"), FileError::kNone);
  EXPECT_EQ(Read("outside/precious"), "keep");
}

TEST_F(FilesTest, StatusAndTimes) {
  Write("f", "12345");
  FileStatus status;
  ASSERT_TRUE(GetFileStatus("F", status));
  EXPECT_TRUE(status.isRegular);
  EXPECT_FALSE(status.isDirectory);
  EXPECT_EQ(status.size, 5);
  EXPECT_GT(status.modificationTime, 0);
  EXPECT_GT(status.creationTime, 0);
  EXPECT_GT(status.accessTime, 0);
  ASSERT_TRUE(GetFileStatus(".", status));
  EXPECT_TRUE(status.isDirectory);
  EXPECT_FALSE(GetFileStatus("missing", status));
}

TEST(TempDirectory, IsPrivateAndRemovedWithItsContents) {
  std::string dir = MakeTempDirectory("temp_dir_test_");
  ASSERT_FALSE(dir.empty());
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode; what remains must give access to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
  std::ofstream(dir + "/sub/f") << "x";
  EXPECT_TRUE(RemoveTree(dir));
  EXPECT_NE(stat(dir.c_str(), &st), 0);
}

}  // namespace
}  // namespace platform
