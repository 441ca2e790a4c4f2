/*
 * Exercises the disk file system through its public calls: opening, copying, moving, removing,
 * listing, querying and counting. Each test works on small files made through the shared fixture,
 * then compares the return value, the bytes left on disk and the captured log lines. Taking the
 * log lines also empties them, so each check covers only what was logged since the previous one.
 * Copy is tested further with a subclass whose opens hand back faulty archives, which shows how it
 * cleans up after a failure halfway.
 */
#include "ka_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "ka_archive.h"
#include "ka_archive_file.h"
#include "ka_file_ansi.h"
#include "ka_file_fixture.h"

namespace ka_base {
namespace {

using Lines = std::vector<std::string>;
using Progress = std::vector<float>;

// Byte i is (i * 131 + seed) % 251, so seed 7 starts 7, 138, 18. The pattern repeats every 251
// bytes, which does not divide the 4096-byte copy block, so a block that is repeated or out of
// place changes the contents.
std::string Bytes(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 251);
  return bytes;
}

class KaFileTest : public FileSystemTest {
 protected:
  // Copies and records every progress report.
  bool CopyRecording(const char* destination, const char* source, bool overwrite, bool makeWritable) {
    // Without this the reports of an earlier copy in the same test would be compared as well.
    reports.clear();
    return fs.Copy(0, destination, source, overwrite, makeWritable, 0,
                   [this](float f) { reports.push_back(f); });
  }
  Progress reports;
};

TEST_F(KaFileTest, OpeningAMissingFileIsLoggedUnlessQuiet) {
  EXPECT_EQ(fs.OpenRead("missing.dat", 0), nullptr);
  EXPECT_EQ(TakeLines(), Lines({"KaFile: File open failed: missing.dat\n"}));
  EXPECT_EQ(fs.OpenRead("missing.dat", KaFile::kQuiet), nullptr);
  EXPECT_EQ(fs.OpenArchive("missing.dat", KaFile::kQuiet, nullptr), nullptr);
  // The folder does not exist, so even an open that would create the file fails.
  EXPECT_EQ(fs.OpenWrite(0, "nodir\\x.dat", KaFile::kQuiet, 0), nullptr);
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_EQ(fs.OpenWrite(0, "nodir\\x.dat", 0, 0), nullptr);
  EXPECT_EQ(TakeLines(), Lines({"KaFile: File open failed: nodir\\x.dat\n"}));
}

// The mode is put together in a fixed order: a or w, then t or b, then D for temporary and x for
// create-new. The buffer therefore has to hold four characters and the terminator.
TEST_F(KaFileTest, WriteModesFollowTheFlags) {
  struct Case {
    uint32_t flags;
    const char* mode;
  } cases[] = {
      {0, "wb"},
      {KaFile::kAppend, "ab"},
      {KaFile::kText, "wt"},
      {KaFile::kAppend | KaFile::kText, "at"},
      {KaFile::kTemporary, "wbD"},
      {KaFile::kCreateNew, "wbx"},
      {KaFile::kAppend | KaFile::kText | KaFile::kTemporary | KaFile::kCreateNew, "atDx"},
      // Bits that do not shape the mode leave it alone.
      {KaFile::kQuiet | KaFile::kMakeWritable | KaFile::kUnbuffered | KaFile::kShareRead, "wb"},
  };
  for (const Case& c : cases) {
    char mode[KaFileAnsi::kModeSize];
    KaFileAnsi::WriteMode(c.flags, mode);
    EXPECT_STREQ(mode, c.mode) << c.flags;
  }
}

TEST_F(KaFileTest, WritersTruncateAppendAndRemoveTemporaryFiles) {
  Write("f.txt", "old");
  // The name differs in case from the file on disk. It has to reach the same file, or the read
  // below would still find "old".
  KaArchive* writer = fs.OpenWrite(0, "F.TXT", 0, 0);
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->IsStoring());
  // Serialize takes a non-const buffer because it serves both directions, hence the cast for a
  // literal.
  EXPECT_EQ(writer->Serialize(const_cast<char*>("new"), 3), 3);
  fs.ReleaseArchive(writer);
  EXPECT_EQ(Read("f.txt"), "new");

  writer = fs.OpenWrite(0, "f.txt", KaFile::kAppend | KaFile::kText, 0);
  ASSERT_NE(writer, nullptr);
  writer->Serialize(const_cast<char*>("er\n"), 3);
  // Closing reports whether the stream ended well but does not free the archive, which still has
  // to be released.
  EXPECT_TRUE(writer->Close());
  fs.ReleaseArchive(writer);
  EXPECT_EQ(Read("f.txt"), "newer\n");

  writer = fs.OpenWrite(0, "scratch.tmp", KaFile::kTemporary, 0);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->Serialize(const_cast<char*>("x"), 1), 1);
  EXPECT_TRUE(writer->Close());
  fs.ReleaseArchive(writer);
  EXPECT_FALSE(Exists("scratch.tmp"));
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(KaFileTest, CreateNewFailsSilentlyOnAnExistingFileOnly) {
  Write("there", "keep");
  EXPECT_EQ(fs.OpenWrite(0, "there", KaFile::kCreateNew, 0), nullptr);
  // Create-new must fail before anything is truncated, so the old contents survive. The refusal
  // logs nothing even though kQuiet was not given, as the last check of this test shows.
  EXPECT_EQ(Read("there"), "keep");
  // A new file is simply created: nothing is logged for it either.
  KaArchive* writer = fs.OpenWrite(0, "new", KaFile::kCreateNew, 0);
  ASSERT_NE(writer, nullptr);
  fs.ReleaseArchive(writer);
  EXPECT_TRUE(Exists("new"));
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(KaFileTest, MakeWritableOpensAReadOnlyFile) {
  Write("ro", "keep");
  MakeReadOnly("ro");
  EXPECT_EQ(fs.OpenWrite(0, "ro", 0, 0), nullptr);
  EXPECT_EQ(TakeLines(), Lines({"KaFile: File open failed: ro\n"}));
  EXPECT_EQ(Read("ro"), "keep");
  // Clearing the read-only attribute is lasting: after the release the file still reports both
  // readable and writable.
  KaArchive* writer = fs.OpenWrite(0, "ro", KaFile::kMakeWritable, 0);
  ASSERT_NE(writer, nullptr);
  fs.ReleaseArchive(writer);
  EXPECT_EQ(fs.GetAttributes("ro"), KaFile::kAttributeReadable | KaFile::kAttributeWritable);
}

TEST_F(KaFileTest, OnlyAShareReadWriterLetsReadersIn) {
  KaArchive* writer = fs.OpenWrite(0, "log.txt", 0, 0);
  ASSERT_NE(writer, nullptr);
  // A writer opened without kShareRead keeps readers out until it is released, and the refused
  // open is logged just like a missing file.
  EXPECT_EQ(fs.OpenRead("log.txt", 0), nullptr);
  EXPECT_EQ(TakeLines(), Lines({"KaFile: File open failed: log.txt\n"}));
  fs.ReleaseArchive(writer);

  writer = fs.OpenWrite(0, "log.txt", KaFile::kShareRead | KaFile::kUnbuffered, 0);
  ASSERT_NE(writer, nullptr);
  writer->Serialize(const_cast<char*>("line"), 4);
  // Unbuffered: the bytes are in the file before anything is flushed.
  KaArchive* reader = fs.OpenRead("log.txt", 0);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetLength(), 4);
  delete reader;
  fs.ReleaseArchive(writer);
}

TEST_F(KaFileTest, ConsoleNamesAreOrdinaryFileNames) {
  KaArchive* writer = fs.OpenWrite(0, "stdout", 0, 0);
  ASSERT_NE(writer, nullptr);
  writer->Serialize(const_cast<char*>("disk"), 4);
  fs.ReleaseArchive(writer);
  EXPECT_EQ(Read("stdout"), "disk");
  EXPECT_EQ(fs.OpenArchive("stdin", 0, nullptr), nullptr);
  EXPECT_EQ(TakeLines(), Lines({"KaFile: File open failed: stdin\n"}));

  // The engine's own console has its own entries, and releasing them leaves the streams open.
  KaArchive* input = fs.OpenConsoleInput();
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->IsLoading());
  EXPECT_EQ(input->GetLength(), 1024);
  // Console input counts as an open file, so it has to go back through ReleaseArchive for the
  // count to return to 0.
  EXPECT_EQ(kaGetOpeningFiles(), 1);
  fs.ReleaseArchive(input);
  KaArchive* console = fs.OpenConsoleOutput();
  ASSERT_NE(console, nullptr);
  EXPECT_TRUE(console->IsStoring());
  EXPECT_EQ(console->Serialize(const_cast<char*>(""), 0), 0);
  EXPECT_TRUE(console->Close());
  fs.ReleaseArchive(console);
  EXPECT_EQ(kaGetOpeningFiles(), 0);
  // Flushing still succeeds because neither the Close nor the release above closed the process's
  // own stdout.
  EXPECT_EQ(std::fflush(stdout), 0);
}

TEST_F(KaFileTest, RelativeOnlyRefusesNamesThatLeaveTheFolder) {
  std::filesystem::create_directory("data");
  Write("data/a.dat", "a");
  const uint32_t flags = KaFile::kRelativeOnly | KaFile::kQuiet;
  KaArchive* reader = fs.OpenArchive("data\\a.dat", flags, nullptr);
  ASSERT_NE(reader, nullptr);
  fs.ReleaseArchive(reader);
  std::string absolute = folder + "/data/a.dat";
  // Each name leaves the folder in another way: a leading parent step, one level down and two up,
  // a path from the root, a drive-relative name without a separator, and a full path. The full
  // path is refused even though it points inside the folder.
  for (const char* name : {"..\\x.dat", "data\\..\\..\\x.dat", "\\x.dat", "C:x.dat", absolute.c_str()}) {
    EXPECT_EQ(fs.OpenWrite(0, name, flags, 0), nullptr) << name;
    EXPECT_EQ(fs.OpenRead(name, flags), nullptr) << name;
  }
  // Without kQuiet the refusal is logged as an ordinary failed open. The loop above was quiet, so
  // this is the only line expected.
  EXPECT_EQ(fs.OpenWrite(0, "..\\x.dat", KaFile::kRelativeOnly, 0), nullptr);
  EXPECT_EQ(TakeLines(), Lines({"KaFile: File open failed: ..\\x.dat\n"}));
  EXPECT_FALSE(Exists("../x.dat"));
}

TEST_F(KaFileTest, CopyReportsTheShareDoneBeforeEachBlock) {
  const std::string data = Bytes(10000, 7);
  Write("src", data);
  ASSERT_TRUE(CopyRecording("dst", "src", false, false));
  // The first 0 marks the start of the copy. Then comes one report before each block: 0, 4096 and
  // 8192 of 10000 bytes, the last block holding 1808. The final 1 marks the end.
  EXPECT_EQ(reports, Progress({0.0f, 0.0f, 4096.0f / 10000, 8192.0f / 10000, 1.0f}));
  EXPECT_EQ(Read("dst"), data);
  EXPECT_EQ(kaGetOpeningFiles(), 0);

  Write("empty", "");
  ASSERT_TRUE(CopyRecording("empty2", "empty", false, false));
  // An empty source has no blocks, so only the start and end reports remain and no share of a zero
  // length is reported.
  EXPECT_EQ(reports, Progress({0.0f, 1.0f}));
  EXPECT_TRUE(Exists("empty2"));
}

TEST_F(KaFileTest, CopyOverwritesOnlyWhenAsked) {
  Write("src", "new");
  Write("dst", "old");
  EXPECT_FALSE(CopyRecording("dst", "src", false, false));
  // A refused copy also reports 0 and then 1, so progress reaching 1 does not mean success; only
  // the return value tells.
  EXPECT_EQ(reports, Progress({0.0f, 1.0f}));
  EXPECT_EQ(Read("dst"), "old");
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_TRUE(CopyRecording("DST", "src", true, false));
  EXPECT_EQ(Read("dst"), "new");

  // A read-only destination is replaced only with makeWritable.
  MakeReadOnly("dst");
  Write("src", "newer");
  EXPECT_FALSE(CopyRecording("dst", "src", true, false));
  EXPECT_EQ(Read("dst"), "new");
  EXPECT_TRUE(CopyRecording("dst", "src", true, true));
  EXPECT_EQ(Read("dst"), "newer");

  // The source has to be found missing before the destination is truncated or removed, since both
  // flags would allow replacing it.
  EXPECT_FALSE(CopyRecording("dst", "missing", true, true));
  EXPECT_EQ(reports, Progress({0.0f, 1.0f}));
  EXPECT_EQ(Read("dst"), "newer");
  EXPECT_EQ(kaGetOpeningFiles(), 0);
}

TEST_F(KaFileTest, CopyOntoItselfLeavesTheFileAsItWas) {
  Write("same", "contents");
  // Overwriting is allowed here, so opening the destination in the usual way would empty the
  // source before it was read. The copy must fail before that.
  EXPECT_FALSE(CopyRecording("same", "same", true, false));
  EXPECT_EQ(Read("same"), "contents");
}

// A file system whose sources promise more bytes than they hold (a file that shrank while it was
// copied), and whose destinations cannot be written (a full disk).
class FaultyFileSystem : public KaFileAnsi {
 public:
  // Copy reaches these overrides because it opens its files through the virtual calls. Names other
  // than the two special ones get the normal behaviour.
  KaArchive* OpenRead(const char* name, uint32_t flags) override {
    if (strcmp(name, "shrunk") != 0) return KaFileAnsi::OpenRead(name, flags);
    std::FILE* stream = std::fopen(name, "rb");
    // The reader is told a length of 10000, whatever the file really holds.
    return new KaArchiveFileReader(stream, 10000);
  }
  KaArchive* OpenWrite(int32_t reserved1, const char* name, uint32_t flags, int32_t reserved2) override {
    if (strcmp(name, "full") != 0) return KaFileAnsi::OpenWrite(reserved1, name, flags, reserved2);
    // Creates the file first, so that there is a destination on disk for the failed copy to
    // remove.
    std::fclose(std::fopen(name, "wb"));
    // The stream is opened for reading only, so every write to it fails.
    return new KaArchiveFileWriter(std::fopen(name, "rb"));
  }
};

TEST_F(KaFileTest, ACopyThatReadsShortFailsAndWritesOnlyWhatItRead) {
  FaultyFileSystem faulty;
  const std::string data = Bytes(5000, 3);
  Write("shrunk", data);
  // The source holds 5000 bytes but claims 10000. The first block gives 4096 and the second only
  // 904. Writing the second block at its requested size would leave 8192 bytes in the destination.
  EXPECT_FALSE(faulty.Copy(0, "dst", "shrunk", true, false, 0, nullptr));
  // The destination keeps what was read, and never bytes that were not.
  EXPECT_EQ(Read("dst"), data);
  faulty.Shutdown();
}

TEST_F(KaFileTest, ADestinationThatCannotBeWrittenIsRemoved) {
  FaultyFileSystem faulty;
  Write("src", Bytes(100, 1));
  EXPECT_FALSE(faulty.Copy(0, "full", "src", true, false, 0, nullptr));
  EXPECT_FALSE(Exists("full"));
  // A 100-byte source is a single block, so there is one failed write with Length=100, followed by
  // the report from closing.
  EXPECT_EQ(TakeLines(), Lines({"KaArchiveFileReader: fwrite Failed: Length=100 pError=1\n",
                                "KaArchiveFileReader: fclose Failed: pError=1\n"}));
  EXPECT_EQ(kaGetOpeningFiles(), 0);
  faulty.Shutdown();
}

// Both copies run on the same file system object, at 74 blocks each, so a copy buffer shared
// between calls would mix the data. The two seeds make the files differ at every position.
TEST_F(KaFileTest, CopiesOnTwoThreadsKeepTheirOwnData) {
  const std::string first = Bytes(300000, 1);
  const std::string second = Bytes(300000, 2);
  Write("a", first);
  Write("b", second);
  bool okA = false, okB = false;
  std::thread one([&] { okA = fs.Copy(0, "a2", "a", false, false, 0, nullptr); });
  std::thread two([&] { okB = fs.Copy(0, "b2", "b", false, false, 0, nullptr); });
  one.join();
  two.join();
  EXPECT_TRUE(okA && okB);
  // Compared with == inside EXPECT_TRUE so that a failure does not print 300000 bytes.
  EXPECT_TRUE(Read("a2") == first);
  EXPECT_TRUE(Read("b2") == second);
}

TEST_F(KaFileTest, MoveCopiesThenRemovesTheSource) {
  Write("src", "data");
  MakeReadOnly("src");
  // The source is removed although it is read-only and neither flag was given.
  EXPECT_TRUE(fs.Move(0, "dst", "src", false, false, 0));
  EXPECT_EQ(Read("dst"), "data");
  EXPECT_FALSE(Exists("src"));
  Write("src", "other");
  // The destination now exists and may not be overwritten, so the copy fails. The source must then
  // stay, or its contents would be lost.
  EXPECT_FALSE(fs.Move(0, "dst", "src", false, false, 0));
  EXPECT_EQ(Read("src"), "other");
  EXPECT_EQ(Read("dst"), "data");
}

TEST_F(KaFileTest, RemoveTreatsMissingAndReadOnlyFiles) {
  // The second argument decides whether a missing file is a failure; the third allows removing a
  // read-only one.
  EXPECT_TRUE(fs.Remove("missing", false, false));
  EXPECT_FALSE(fs.Remove("missing", true, false));
  Write("ro", "x");
  MakeReadOnly("ro");
  EXPECT_FALSE(fs.Remove("ro", true, false));
  EXPECT_TRUE(Exists("ro"));
  EXPECT_TRUE(fs.Remove("RO", true, true));
  EXPECT_FALSE(Exists("ro"));
  std::filesystem::create_directory("dir");
  // Directories are refused even with both flags set; RemoveDir handles those.
  EXPECT_FALSE(fs.Remove("dir", true, true));
}

TEST_F(KaFileTest, MakeDirMakesEveryLevel) {
  EXPECT_TRUE(fs.MakeDir("a\\b/c", true));
  EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
  // Levels that already exist count as success, also when spelled in another case or with a
  // trailing separator.
  EXPECT_TRUE(fs.MakeDir("A\\B\\c\\", true));
  EXPECT_TRUE(fs.MakeDir((folder + "\\x\\y").c_str(), true));
  EXPECT_TRUE(std::filesystem::is_directory("x/y"));
  // These name only a drive, a root, nothing, or a network share, so there is no directory to make
  // and the answer is false.
  for (const char* root : {"C:", "\\", "", "\\\\server\\share"}) EXPECT_FALSE(fs.MakeDir(root, true)) << root;

  EXPECT_TRUE(fs.MakeDir("a", false));
  EXPECT_FALSE(fs.MakeDir("p\\q", false));
  Write("file", "");
  // A plain file in the way is a failure, both as the last level and as a parent.
  EXPECT_FALSE(fs.MakeDir("file", false));
  EXPECT_FALSE(fs.MakeDir("file\\sub", true));
}

TEST_F(KaFileTest, RemoveDirRemovesATreeWithReadOnlyFiles) {
  ASSERT_TRUE(fs.MakeDir("t\\u\\v", true));
  Write("t/f1", "1");
  Write("t/u/ro", "2");
  MakeReadOnly("t/u/ro");
  Write("t/u/v/f3", "3");
  // The third argument allows removing the contents as well. Without it a directory that is not
  // empty is refused; with it even the read-only file inside goes.
  EXPECT_FALSE(fs.RemoveDir("t", true, false));
  EXPECT_TRUE(fs.RemoveDir("T", true, true));
  EXPECT_FALSE(Exists("t"));

  // A one-letter directory: its siblings that start with the same letter stay.
  ASSERT_TRUE(fs.MakeDir("a\\inner", true));
  Write("a/f", "");
  Write("ab", "sibling");
  std::filesystem::create_directory("abc");
  EXPECT_TRUE(fs.RemoveDir("a", true, true));
  EXPECT_FALSE(Exists("a"));
  EXPECT_TRUE(Exists("ab"));
  EXPECT_TRUE(Exists("abc"));

  // A link inside goes as a link: what it points to stays.
  ASSERT_TRUE(fs.MakeDir("outside", false));
  Write("outside/precious", "keep");
  ASSERT_TRUE(fs.MakeDir("linked", false));
  // The target is resolved from the folder that holds the link, so "../outside" is the directory
  // next to "linked".
  std::filesystem::create_directory_symlink("../outside", "linked/link");
  EXPECT_TRUE(fs.RemoveDir("linked", true, true));
  EXPECT_FALSE(Exists("linked"));
  EXPECT_EQ(Read("outside/precious"), "keep");

  // The second argument makes a missing directory a failure, whatever the third one says.
  EXPECT_TRUE(fs.RemoveDir("missing", false, false));
  EXPECT_FALSE(fs.RemoveDir("missing", true, false));
  EXPECT_TRUE(fs.RemoveDir("missing", false, true));
  EXPECT_FALSE(fs.RemoveDir("missing", true, true));
  // An empty path fails even with the flags that accept a missing directory.
  EXPECT_FALSE(fs.RemoveDir("", false, true));
}

TEST_F(KaFileTest, ListDirFiltersFilesAndDirectories) {
  Write("one.dat", "");
  Write("two.txt", "");
  std::filesystem::create_directory("sub");
  EXPECT_EQ(Names(fs.ListDir("*", true, false)), Lines({"one.dat", "two.txt"}));
  EXPECT_EQ(Names(fs.ListDir("*", false, true)), Lines({"sub"}));
  // "*.*" also matches "sub", which has no dot, as Windows wildcards do. A plain glob would leave
  // it out.
  EXPECT_EQ(Names(fs.ListDir("*.*", true, true)), Lines({"one.dat", "sub", "two.txt"}));
  EXPECT_EQ(Names(fs.ListDir("*.DAT", true, true)), Lines({"one.dat"}));
  EXPECT_TRUE(Names(fs.ListDir("*.none", true, true)).empty());
  // A folder that does not exist gives an empty list.
  EXPECT_TRUE(Names(fs.ListDir("nowhere\\*", true, true)).empty());
}

TEST_F(KaFileTest, WhatTheDiskTellsAboutAPath) {
  Write("file", "12345");
  std::filesystem::create_directory("dir");
  Write("ro", "");
  MakeReadOnly("ro");
  struct Case {
    const char* path;
    bool isFile, isDirectory;
    // Attributes are 3 for readable and writable, 1 for read-only and 0 for a missing path.
    // Location is 3 for what is found on disk and 1 for what is not.
    int32_t attributes, location;
    bool typed;
    uint32_t type;
  } cases[] = {
      {"file", true, false, 3, 3, true, 0},      {"FILE", true, false, 3, 3, true, 0},
      {"ro", true, false, 1, 3, true, 0},        {"dir", false, true, 3, 3, true, KaFile::kTypeDirectory},
      {"missing", false, false, 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs.IsFile(c.path), c.isFile) << c.path;
    EXPECT_EQ(fs.IsDirectory(c.path), c.isDirectory) << c.path;
    EXPECT_EQ(fs.GetAttributes(c.path), c.attributes) << c.path;
    EXPECT_EQ(fs.GetLocation(c.path, nullptr, nullptr, 0), c.location) << c.path;
    // Preset so that the 0 expected for a plain file must really be written by the call.
    uint32_t type = 12345;
    EXPECT_EQ(fs.GetFileType(c.path, type), c.typed) << c.path;
    if (c.typed) {
      EXPECT_EQ(type, c.type) << c.path;
    }
    bool exists = c.isFile || c.isDirectory;
    EXPECT_EQ(fs.GetModificationTime(c.path) > 0, exists) << c.path;
    EXPECT_EQ(fs.GetCreationTime(c.path) > 0, exists) << c.path;
    EXPECT_EQ(fs.GetAccessTime(c.path) > 0, exists) << c.path;
  }
  EXPECT_EQ(fs.GetModificationTime("missing"), -1);
  // Setting times is refused even for a file that exists.
  EXPECT_FALSE(fs.SetModificationTime("file", 0));
  EXPECT_FALSE(fs.SetCreationTime("file", 0));
  EXPECT_FALSE(fs.SetAccessTime("file", 0));
  EXPECT_EQ(fs.GetProperty("anything", nullptr, 0), KaFile::kPropertyUnsupported);
  EXPECT_FALSE(fs.IsPacked());
  uint8_t digest[16];
  EXPECT_FALSE(fs.GetDirectoryMD5("dir", digest));

  // Only the writable bit can be changed: asking for no attributes still leaves the file readable.
  EXPECT_TRUE(fs.SetAttributes("file", 0));
  EXPECT_EQ(fs.GetAttributes("file"), KaFile::kAttributeReadable);
  EXPECT_TRUE(fs.SetAttributes("file", KaFile::kAttributeWritable));
  EXPECT_EQ(fs.GetAttributes("file"), 3);
  EXPECT_FALSE(fs.SetAttributes("missing", 2));
}

TEST_F(KaFileTest, SizeAndDigestOfAFile) {
  Write("abc", "abc");
  EXPECT_EQ(fs.GetFileSize("abc"), 3);
  uint8_t digest[16];
  ASSERT_TRUE(fs.GetFileMD5("abc", digest));
  // The MD5 digest of the three bytes "abc".
  const uint8_t expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(memcmp(digest, expected, 16), 0);
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_EQ(fs.GetFileSize("missing"), -1);
  EXPECT_FALSE(fs.GetFileMD5("missing", digest));
  // Size and digest both open the file to get their answer, so each logs its own failure.
  EXPECT_EQ(TakeLines(),
            Lines({"KaFile: File open failed: missing\n", "KaFile: File open failed: missing\n"}));
  EXPECT_EQ(kaGetOpeningFiles(), 0);
}

TEST_F(KaFileTest, CountersFollowOpensAndTransfers) {
  Write("f", "0123456789");
  KaArchive* reader = fs.OpenArchive("f", 0, nullptr);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(kaGetOpeningFiles(), 1);
  EXPECT_EQ(fs.GetOpenReadCount(), 1);
  char buffer[16];
  // Sixteen bytes are asked for and ten are there; the counter is credited with the ten that were
  // moved.
  EXPECT_EQ(reader->Serialize(buffer, 16), 10);
  EXPECT_EQ(fs.GetBytesRead(), 10);
  fs.ReleaseArchive(reader);
  EXPECT_EQ(kaGetOpeningFiles(), 0);

  // Writers are not counted as open files, so releasing one leaves the count alone.
  KaArchive* writer = fs.OpenWrite(0, "g", 0, 0);
  ASSERT_NE(writer, nullptr);
  writer->Serialize(buffer, 7);
  EXPECT_EQ(fs.GetBytesWritten(), 7);
  fs.ReleaseArchive(writer);
  EXPECT_EQ(kaGetOpeningFiles(), 0);
  fs.ReleaseArchive(nullptr);

  // Another file system's archives still credit the base's.
  KaFileAnsi other;
  reader = other.OpenArchive("g", 0, nullptr);
  ASSERT_NE(reader, nullptr);
  reader->Serialize(buffer, 16);
  other.ReleaseArchive(reader);
  // The total is 10 bytes from "f" plus 7 from "g". Bytes are credited to the base file system,
  // while the count of opens stays with the object that did the opening.
  EXPECT_EQ(fs.GetBytesRead(), 17);
  EXPECT_EQ(other.GetBytesRead(), 0);
  EXPECT_EQ(other.GetOpenReadCount(), 1);
  other.Shutdown();
  EXPECT_EQ(fs.GetIoCounter1() + fs.GetIoCounter2() + fs.GetIoCounter3(), 0);
}

TEST_F(KaFileTest, TextOpensTakeTheEncodingOfAByteOrderMark) {
  KaEncoding* gbk = manager.Find("GBK");
  KaEncoding* utf8 = manager.Find("UTF-8");
  ASSERT_TRUE(gbk && utf8);
  // The literal is split because a hex escape takes in every hex digit after it, and "A" is one.
  Write("marked.txt",
        "\xEF\xBB\xBF"
        "A");
  Write("partial.txt",
        "\xEF\xBB"
        "A");
  uint8_t byte = 0;

  KaArchive* text = fs.OpenText("marked.txt", 0, gbk);
  ASSERT_NE(text, nullptr);
  // A complete mark wins over the default passed in, and it is consumed: the first byte delivered
  // is the "A" after it.
  EXPECT_EQ(text->GetEncoding(), utf8);
  ASSERT_TRUE(text->TransferByte(&byte));
  EXPECT_EQ(byte, 'A');
  fs.ReleaseArchive(text);

  text = fs.OpenText("partial.txt", 0, gbk);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetEncoding(), gbk);
  ASSERT_TRUE(text->TransferByte(&byte));
  // Two bytes of a mark are not a mark, so the default applies and the bytes read while checking
  // are delivered again.
  EXPECT_EQ(byte, 0xEF);
  fs.ReleaseArchive(text);

  // Without a default the archive keeps the resource encoding; without kText nothing is read.
  text = fs.OpenText("partial.txt", 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetEncoding(), kaGetResourceEncoding());
  fs.ReleaseArchive(text);
  KaArchive* binary = fs.OpenArchive("marked.txt", 0, gbk);
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(binary->GetEncoding(), kaGetResourceEncoding());
  EXPECT_EQ(binary->Tell(), 0);
  fs.ReleaseArchive(binary);
}

TEST_F(KaFileTest, CurrentDirectory) {
  std::filesystem::create_directory("Sub");
  // The lookup ignores case, and the current directory is then reported with the spelling on disk.
  ASSERT_TRUE(fs.SetCurrentDir("sub"));
  KaStr current = fs.GetCurrentDir();
  EXPECT_EQ(std::string(current.c_str()), folder + "/Sub");
  EXPECT_FALSE(fs.SetCurrentDir("missing"));
  EXPECT_TRUE(fs.SetCurrentDir(".."));
}

TEST(KaFileSystem, CreatesADiskFileSystem) {
  KaFile* fileSystem = kaCreateFileSystem();
  ASSERT_NE(fileSystem, nullptr);
  EXPECT_NE(dynamic_cast<KaFileAnsi*>(fileSystem), nullptr);
  // The cache exists before Startup and is gone after Shutdown, but the object itself remains and
  // is the caller's to delete.
  EXPECT_NE(fileSystem->GetCache(), nullptr);
  fileSystem->Startup();
  fileSystem->Shutdown();
  EXPECT_EQ(fileSystem->GetCache(), nullptr);
  delete fileSystem;
}

}  // namespace
}  // namespace ka_base
