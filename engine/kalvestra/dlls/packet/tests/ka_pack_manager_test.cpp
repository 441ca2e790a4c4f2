/*
 * Checks the file system that serves names out of packs: lookup, listing, digests, properties,
 * removal and reading. The fixture writes one pack with known entries, and a test adds it, or
 * packs of its own, before asking for anything. Two paths run side by side, reading an entry's
 * bytes and asking the index for lists, types and digests; they can answer from different packs
 * once several are added. Expected digests are computed from the same contents, so the tests also
 * fix how a directory's digest is put together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ka_archive.h"
#include "ka_md5.h"
#include "ka_pack_manager.h"
#include "pack_manager_fixture.h"

namespace pack_test {
namespace {

using ka_base::KaArchive;

// Stored names are what the writer passed: normal form, and two that are not ("Data\Upper.txt",
// "fwd/slash.txt"), which the file system can never find.
const std::vector<Entry> kEntries = {
    {"readme.txt", "top level", 1},
    {"data\\a.txt", "content of a", 3},
    {"data\\b.dat", "content of b", 5},
    {"data\\other\\e.txt", "content of e", 2},
    {"data\\sub\\c.txt", "content of c", 1},
    {"data\\sub\\deep\\d.txt", "content of d", 7},
    {"Data\\Upper.txt", "upper", 1},
    {"fwd/slash.txt", "slash", 1},
    {"dots\\.\\f.txt", "dots", 1},
    {"a+b.txt", "1", 1},
    {"aab.txt", "2", 1},
    {"x.y", "3", 1},
    {"xzy", "4", 1},
    {"(p).txt", "5", 1},
    {"p.txt", "6", 1},
    {"q?.txt", "7", 1},
    {"[r].txt", "8", 1},
    {"r.txt", "9", 1},
};

// The manager under test starts without a pack, so a test can look at the empty state before it
// calls AddPack.
class KaPackManagerTest : public PackManagerTest {
 protected:
  // The version "1.0" and the times 1000 and 2000 come back in the property and root digest tests;
  // change them together.
  void SetUp() override {
    PackManagerTest::SetUp();
    MakePack("game.kap", kEntries, "1.0", 1000, 2000);
  }
  // The packs close while the folder is still there.
  void TearDown() override {
    owned.reset();
    PackManagerTest::TearDown();
  }

  // Leave sorted false where the order of ListDir is itself part of the expectation; pass true
  // where just the set of names matters.
  std::vector<std::string> List(const char* pattern, bool files, bool directories, bool sorted = false) {
    std::vector<std::string> names = Names(packs.ListDir(pattern, files, directories));
    if (sorted) std::sort(names.begin(), names.end());
    return names;
  }

  // The whole content of a name read through the file system; "<null>" when it does not open.
  std::string ReadThrough(ka_base::KaFile& fileSystem, const char* name) {
    KaArchive* archive = fileSystem.OpenArchive(name, 0, nullptr);
    if (archive == nullptr) return "<null>";
    std::string content(static_cast<size_t>(std::max(archive->GetLength(), 0)), '\0');
    content.resize(static_cast<size_t>(archive->Serialize(content.data(), static_cast<int32_t>(content.size()))));
    fileSystem.ReleaseArchive(archive);
    return content;
  }

  // packs refers into owned, so owned has to be declared first, and packs must not be used once
  // TearDown has reset it.
  std::unique_ptr<CKaPackManager> owned = std::make_unique<CKaPackManager>();
  CKaPackManager& packs = *owned;
};

TEST(NormalizePackPath, LeadingDotSlashSlashesAndAsciiCapitals) {
  struct Case {
    const char* path;
    const char* normal;
  };
  const Case cases[] = {
      {"./Data/A.TXT", "data\\a.txt"}, {".\\data\\a.txt", "data\\a.txt"}, {"data/sub/", "data\\sub\\"},
      {".", "."},                      {"./", ""},                        {"..\\x", "..\\x"},
      {"././x", ".\\x"},               {"", ""},                          {"\xC4\xE3/\xBA\xC3Z", "\xC4\xE3\\\xBA\xC3z"},
  };
  // One leading "./" goes and no more: "././x" becomes ".\x". A lone "." stays, a trailing
  // separator is kept, and bytes above 127 pass unchanged while the "Z" after them turns small.
  for (const Case& c : cases) EXPECT_EQ(NormalizePackPath(c.path), c.normal) << c.path;
}

TEST_F(KaPackManagerTest, NamesAreFoundInTheirNormalFormAndStoredNamesAreUsedAsStored) {
  ASSERT_TRUE(packs.AddPack("game.kap", false, false));
  struct Case {
    const char* name;
    const char* content;  // null: not found
  };
  const Case cases[] = {
      {"data\\a.txt", "content of a"},     {"DATA/A.TXT", "content of a"}, {"./data/a.txt", "content of a"},
      {".\\Data\\A.txt", "content of a"},  {"data\\sub\\deep\\d.txt", "content of d"},
      {"Data\\Upper.txt", nullptr},        {"data\\upper.txt", nullptr},   {"fwd/slash.txt", nullptr},
      {"fwd\\slash.txt", nullptr},         {"data", nullptr},              {"stdin", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packs.IsFile(c.name), c.content != nullptr) << c.name;
    EXPECT_EQ(packs.GetFileSize(c.name), c.content != nullptr ? static_cast<int32_t>(strlen(c.content)) : 0) << c.name;
    EXPECT_EQ(ReadThrough(packs, c.name), c.content != nullptr ? c.content : "<null>") << c.name;
  }
  EXPECT_TRUE(packs.IsDirectory("DATA/SUB"));
  EXPECT_TRUE(packs.IsDirectory("data\\sub\\deep"));
  EXPECT_FALSE(packs.IsDirectory("data\\sub\\c.txt"));
  // The root is not a directory for IsDirectory, though GetFileType reports it as one.
  EXPECT_FALSE(packs.IsDirectory(""));
}

TEST_F(KaPackManagerTest, APackBuiltFromTheFormatAloneIsServed) {
  Write("hand.kap", BuildPack100(kPackKindClosed, {{"ui\\skin.txt", "skin text"}, {"ui\\font.dat", "font"}}, "2.0",
                                 0x01020304, 0x0A0B0C0D));
  ASSERT_TRUE(packs.AddPack("hand.kap", false, false));
  EXPECT_EQ(ReadThrough(packs, "UI/Skin.txt"), "skin text");
  EXPECT_EQ(packs.GetFileSize("ui\\font.dat"), 4);
  uint8_t digest[16];
  ASSERT_TRUE(packs.GetFileMD5("ui\\font.dat", digest));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 16), Digest("font"));
  // A directory's digest is taken over the name and digest of what it holds, in name order:
  // font.dat comes before skin.txt although the pack was given them the other way round.
  ASSERT_TRUE(packs.GetDirectoryMD5("ui", digest));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 16),
            Digest("font.dat" + Digest("font") + "skin.txt" + Digest("skin text")));
  ASSERT_TRUE(packs.GetDirectoryMD5("", digest));
  // The root's digest begins with the two times in little-endian order, 0x01020304 giving 04 03 02
  // 01. Neither time has a zero byte, so the literal is compared over its full eight characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 8), "\x04\x03\x02\x01\x0D\x0C\x0B\x0A");
  char value[32];
  ASSERT_EQ(packs.GetProperty("typeVersion", value, sizeof value), CKaPackManager::kPropertyFound);
  EXPECT_STREQ(value, "100");
  ASSERT_EQ(packs.GetProperty("mainVersion", value, sizeof value), CKaPackManager::kPropertyFound);
  EXPECT_STREQ(value, "2.0");
  // Name order again, not the order of storage, hence no sorting here.
  EXPECT_EQ(List("ui\\*", true, false), (std::vector<std::string>{"font.dat", "skin.txt"}));
}

TEST_F(KaPackManagerTest, ADirectoryStarListsWhatLiesDirectlyInIt) {
  ASSERT_TRUE(packs.AddPack("game.kap", false, false));
  EXPECT_EQ(List("data\\*", true, false), (std::vector<std::string>{"a.txt", "b.dat"}));
  EXPECT_EQ(List("DATA/*", false, true), (std::vector<std::string>{"other", "sub"}));
  EXPECT_EQ(List("data\\sub\\*", true, true), (std::vector<std::string>{"c.txt", "deep"}));
  // The "." inside the stored path "dots\.\f.txt" is not listed as a directory.
  EXPECT_EQ(List("dots\\*", false, true), std::vector<std::string>{});
  // An unknown directory gives an empty list, not an error.
  EXPECT_EQ(List("nothing\\*", true, true), std::vector<std::string>{});
  // The top: entries without a separator are files, the first component of the rest a
  // directory, each once ("fwd/slash.txt" holds no "\").
  EXPECT_EQ(List("*", false, true), (std::vector<std::string>{"Data", "data", "dots"}));
  // "fwd/slash.txt" counts as a top-level file under its whole name, since "/" separates nothing
  // in a stored name.
  EXPECT_EQ(List("*", true, false, true),
            (std::vector<std::string>{"(p).txt", "[r].txt", "a+b.txt", "aab.txt", "fwd/slash.txt", "p.txt", "q?.txt",
                                      "r.txt", "readme.txt", "x.y", "xzy"}));
}

TEST_F(KaPackManagerTest, OtherPatternsAreSearchedForWithOnlyTheStarAsAWildcard) {
  ASSERT_TRUE(packs.AddPack("game.kap", false, false));
  struct Case {
    const char* pattern;
    bool files, directories;
    std::vector<std::string> names;  // sorted
  };
  // A pattern may match anywhere in a path, and a hit is listed by its last component. "sub"
  // therefore finds data/sub and data/sub/deep as directories, and c.txt and d.txt as files
  // through the directory part of their paths. "x.y" leaves out "xzy" and "a+b.txt" leaves out
  // "aab.txt", which shows the dot and the plus taken literally; "^readme" finds nothing, as no
  // path contains a caret.
  const Case cases[] = {
      // A star with an extension matches in sub-directories too, listed by the last component.
      {"*.txt", true, false, {"Upper.txt", "a+b.txt", "a.txt", "aab.txt", "c.txt", "d.txt", "e.txt", "f.txt",
                              "fwd/slash.txt", "p.txt", "r.txt", "readme.txt"}},
      {"*.dat", true, false, {"b.dat"}},
      {"data\\sub\\*.txt", true, false, {"c.txt"}},
      // Everything else stands for itself: a regular expression would read these otherwise.
      {"a+b.txt", true, false, {"a+b.txt"}},
      {"x.y", true, false, {"x.y"}},
      {"(p).txt", true, false, {"(p).txt"}},
      {"q?.txt", true, false, {"q?.txt"}},
      {"[r].txt", true, false, {"[r].txt"}},
      {"^readme", true, false, {}},
      {"readme.txt$", true, false, {}},
      {"a|readme", true, false, {}},
      {"r{1}.txt", true, false, {}},
      // Directory paths are searched as well, with "\" read as "/".
      {"sub", false, true, {"deep", "sub"}},
      {"data\\o", false, true, {"other"}},
      {"sub", true, true, {"c.txt", "d.txt", "deep", "sub"}},
  };
  for (const Case& c : cases) EXPECT_EQ(List(c.pattern, c.files, c.directories, true), c.names) << c.pattern;
}

TEST_F(KaPackManagerTest, FileTypesLocationsAndProperties) {
  char value[64];
  // Without a pack there is nothing to describe: properties are unsupported and even the root has
  // no digest.
  EXPECT_EQ(packs.GetProperty("name", value, sizeof value), ka_base::KaFile::kPropertyUnsupported);
  uint8_t digest[16];
  EXPECT_FALSE(packs.GetDirectoryMD5("", digest));

  // Added in capitals, the pack still reports its name as "game.kap" below.
  ASSERT_TRUE(packs.AddPack("GAME.KAP", false, false));
  uint32_t flags = 0;
  EXPECT_TRUE(packs.GetFileType("data\\b.dat", flags));
  // The storage method sits in the top byte of the flags: b.dat was stored with 5, d.txt with 7.
  EXPECT_EQ(flags, 5u << 24);
  EXPECT_TRUE(packs.GetFileType("Data/Sub/Deep/D.txt", flags));
  EXPECT_EQ(flags, 7u << 24);
  for (const char* directory : {"", "/", "data", "data\\sub"}) {
    flags = 0;
    EXPECT_TRUE(packs.GetFileType(directory, flags)) << directory;
    EXPECT_EQ(flags, ka_base::KaFile::kTypeDirectory) << directory;
  }
  EXPECT_FALSE(packs.GetFileType("missing", flags));

  // With a null key and buffer, just the location is asked for, and directories have one as well
  // as files.
  EXPECT_EQ(packs.GetLocation("data", nullptr, nullptr, 0), ka_base::KaFile::kLocationDisk);
  EXPECT_EQ(packs.GetLocation("data\\a.txt", nullptr, nullptr, 0), ka_base::KaFile::kLocationDisk);
  EXPECT_EQ(packs.GetLocation("missing", nullptr, nullptr, 0), ka_base::KaFile::kLocationNone);
  EXPECT_EQ(packs.GetLocation("", "type", value, sizeof value), CKaPackManager::kPropertyFound);
  EXPECT_STREQ(value, "NORMAL_PACK_TYPE");

  // A text needs a buffer longer than itself and its NUL; "typeVersion" one of more than 16.
  struct Case {
    const char* key;
    int32_t size;
    int32_t answer;
    const char* text;
  };
  // "game.kap" takes 9 bytes with its NUL, so a buffer of 9 is refused with 4 and one of 10 is
  // filled. "1.0" takes 4 and needs 5 in the same way. An unknown key gives 3, and keys are
  // case-sensitive: "Name" is unknown.
  const Case cases[] = {
      {"name", 9, 4, nullptr},          {"name", 10, 0, "game.kap"},   {"type", 17, 4, nullptr},
      {"type", 18, 0, "NORMAL_PACK_TYPE"}, {"typeVersion", 16, 4, nullptr}, {"typeVersion", 17, 0, "101"},
      {"mainVersion", 5, 0, "1.0"},     {"mainVersion", 4, 4, nullptr}, {"subVersion", 64, 0, "sub"},
      {"Name", 64, 3, nullptr},         {"other", 64, 3, nullptr},
  };
  for (const Case& c : cases) {
    // Filled afresh, so text left by the case before cannot pass for an answer and a missing NUL
    // would show.
    std::memset(value, 'x', sizeof value);
    EXPECT_EQ(packs.GetProperty(c.key, value, c.size), c.answer) << c.key << " " << c.size;
    if (c.text != nullptr) {
      EXPECT_STREQ(value, c.text) << c.key;
    }
  }
  EXPECT_TRUE(packs.IsPacked());
  // Through this interface a pack cannot be written, copied or given attributes; the calls answer
  // with null, false or 0 instead of changing it.
  EXPECT_EQ(packs.OpenWrite(0, "readme.txt", 0, 0), nullptr);
  EXPECT_FALSE(packs.SetAttributes("readme.txt", 2));
  EXPECT_EQ(packs.GetAttributes("readme.txt"), 0);
  EXPECT_FALSE(packs.Copy(0, "copy.txt", "readme.txt", true, false, 0, {}));
  EXPECT_EQ(packs.GetModificationTime("readme.txt"), 0);
  EXPECT_FALSE(packs.MakeDir("new", false));
  EXPECT_STREQ(packs.GetCurrentDir().c_str(), "");
}

TEST_F(KaPackManagerTest, DigestsOfFilesAndDirectories) {
  ASSERT_TRUE(packs.AddPack("game.kap", false, false));
  uint8_t digest[16];
  // The digest is that of the content as read, not of the stored bytes: this entry uses method 3.
  ASSERT_TRUE(packs.GetFileMD5("DATA/A.TXT", digest));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 16), Digest("content of a"));
  EXPECT_FALSE(packs.GetFileMD5("missing", digest));

  // data\sub holds the directory "deep" and the file "c.txt": sub-directories first, each name
  // followed by its digest.
  std::string deep = Digest("d.txt" + Digest("content of d"));
  std::string sub = Digest("deep" + deep + "c.txt" + Digest("content of c"));
  ASSERT_TRUE(packs.GetDirectoryMD5("data\\sub\\deep", digest));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 16), deep);
  ASSERT_TRUE(packs.GetDirectoryMD5("Data/Sub", digest));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 16), sub);
  // A file's name is refused here even though it exists.
  EXPECT_FALSE(packs.GetDirectoryMD5("data\\a.txt", digest));

  // The root's digest begins with the pack's time range and stays the same when asked again.
  uint8_t root[16];
  uint8_t again[16];
  ASSERT_TRUE(packs.GetDirectoryMD5("", root));
  ASSERT_TRUE(packs.GetDirectoryMD5("/", again));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(root), 16), std::string(reinterpret_cast<char*>(again), 16));
  // Of the root's 16 bytes the first eight are the time range 1000 and 2000; what the pack holds
  // shows in the last eight.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(root), 8), U32(1000) + U32(2000));
}

TEST_F(KaPackManagerTest, RemoveTakesTheEntryOutOfThePackAndTheIndex) {
  ASSERT_TRUE(packs.AddPack("game.kap", false, false));
  uint8_t dataBefore[16];
  uint8_t rootBefore[16];
  // Both digests are asked for before the removal, so that one kept from here would be caught as
  // stale afterwards.
  ASSERT_TRUE(packs.GetDirectoryMD5("data", dataBefore));
  ASSERT_TRUE(packs.GetDirectoryMD5("", rootBefore));

  EXPECT_TRUE(packs.Remove("DATA/A.TXT", true, false));
  EXPECT_FALSE(packs.IsFile("data\\a.txt"));
  EXPECT_EQ(ReadThrough(packs, "data\\a.txt"), "<null>");
  uint8_t digest[16];
  EXPECT_FALSE(packs.GetFileMD5("data\\a.txt", digest));
  uint32_t flags = 0;
  EXPECT_FALSE(packs.GetFileType("data\\a.txt", flags));
  // Removal has to reach both paths: the entry no longer opens, and the index has dropped it from
  // listings, types and digests.
  EXPECT_EQ(List("data\\*", true, false), std::vector<std::string>{"b.dat"});
  EXPECT_EQ(List("a.txt", true, false), std::vector<std::string>{});
  // The digests along the path are computed afresh.
  ASSERT_TRUE(packs.GetDirectoryMD5("data", digest));
  EXPECT_NE(std::string(reinterpret_cast<char*>(digest), 16), std::string(reinterpret_cast<char*>(dataBefore), 16));
  ASSERT_TRUE(packs.GetDirectoryMD5("", digest));
  // Just the last eight bytes are compared, because the first eight hold the time range and would
  // say nothing about the contents.
  EXPECT_NE(std::string(reinterpret_cast<char*>(digest + 8), 8), std::string(reinterpret_cast<char*>(rootBefore + 8), 8));

  // The second argument decides about a missing name: true makes it a failure, false counts it as
  // already removed.
  EXPECT_FALSE(packs.Remove("data\\a.txt", true, false));
  EXPECT_TRUE(packs.Remove("data\\a.txt", false, false));
  EXPECT_TRUE(packs.Remove("missing", false, false));
}

TEST_F(KaPackManagerTest, AnEntryReadsAsAnArchive) {
  ASSERT_TRUE(packs.AddPack("game.kap", false, false));
  // Baselines for the two counters, which may not be 0 at this point; the checks below compare
  // differences.
  int opening = ka_base::kaGetOpeningFiles();
  int32_t readBefore = fs.GetBytesRead();
  KaArchive* archive = packs.OpenArchive("data\\sub\\c.txt", 0, nullptr);
  ASSERT_NE(archive, nullptr);
  EXPECT_TRUE(archive->IsLoading());
  EXPECT_EQ(archive->GetLength(), 12);
  EXPECT_EQ(ka_base::kaGetOpeningFiles(), opening + 1);
  char buffer[16] = {};
  // Origin 2 counts from the end: 12 - 4 = 8. Ten bytes are then asked for and the 4 that are left
  // are delivered.
  archive->Seek(-4, 2);
  EXPECT_EQ(archive->Tell(), 8);
  EXPECT_EQ(archive->Serialize(buffer, 10), 4);
  EXPECT_STREQ(buffer, "of c");
  EXPECT_TRUE(archive->IsEof());
  // With origin 7, which is none of the usual 0 to 2, the position is still 12 afterwards.
  archive->Seek(0, 7);
  EXPECT_EQ(archive->Tell(), 12);
  archive->Seek(0, 0);
  EXPECT_EQ(archive->Serialize(buffer, 0), 0);
  // With the 4 bytes read before and the empty read between, this makes the 11 bytes expected from
  // the counter.
  EXPECT_EQ(archive->Serialize(buffer, 7), 7);
  // What is read counts for the base's file system.
  EXPECT_EQ(fs.GetBytesRead(), readBefore + 11);
  EXPECT_TRUE(archive->Close());
  // A closed archive can still be called: it reads nothing and its position is -1. Closing does
  // not replace ReleaseArchive, which has to follow.
  EXPECT_EQ(archive->Serialize(buffer, 4), 0);
  EXPECT_EQ(archive->Tell(), -1);
  packs.ReleaseArchive(archive);
  EXPECT_EQ(ka_base::kaGetOpeningFiles(), opening);
  // "stdin" gets no special treatment here; it is a name the pack does not hold.
  EXPECT_EQ(packs.OpenRead("stdin", 0), nullptr);
}

TEST_F(KaPackManagerTest, EntriesReadOnSeveralThreadsAtOnceComeOutWhole) {
  // Large enough that decoding takes a while, of every method, so that reads overlap.
  std::vector<Entry> entries;
  // One entry for each storage method from 1 to 7. Multiplying by mode gives them different
  // contents, so bytes mixed up between two reads would show.
  for (uint32_t mode = 1; mode <= 7; ++mode) {
    std::string content;
    for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i * mode) + ",";
    entries.push_back({"m" + std::to_string(mode) + ".bin", content, mode});
  }
  MakePack("big.kap", entries, "1", 0, 10);
  ASSERT_TRUE(packs.AddPack("big.kap", false, false));
  // Atomic because the four readers share it; they count mismatches, and the main thread checks
  // the total.
  std::atomic<int> wrong{0};
  auto reader = [&](size_t first) {
    for (int round = 0; round < 10; ++round) {
      for (size_t i = 0; i < entries.size(); ++i) {
        // Each thread starts at another entry, so different methods are decoded at the same time.
        // In all 4 threads make 10 rounds over 7 entries, 280 reads.
        const Entry& entry = entries[(first + i) % entries.size()];
        if (ReadThrough(packs, entry.name.c_str()) != entry.content) ++wrong;
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t first = 0; first < 4; ++first) threads.emplace_back(reader, first);
  // The readers use entries, packs and wrong by reference, so they must have ended before the
  // count is read and the test returns.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(KaPackManagerTest, ReadsTakeThePackAddedFirstTheIndexThePackAddedLast) {
  MakePack("first.kap", {{"dup.txt", "first"}, {"only.txt", "only in first"}}, "1", 0, 10);
  MakePack("second.kap", {{"dup.txt", "second"}}, "1", 0, 10);
  ASSERT_TRUE(packs.AddPack("first.kap", false, false));
  ASSERT_TRUE(packs.AddPack("second.kap", false, false));
  EXPECT_EQ(ReadThrough(packs, "dup.txt"), "first");
  // A name the last pack lacks can still be read from an earlier one, yet the listing below leaves
  // it out.
  EXPECT_EQ(ReadThrough(packs, "only.txt"), "only in first");
  uint8_t digest[16];
  // The digest comes from the index, which belongs to the pack added last, so it does not match
  // the content just read under the same name.
  ASSERT_TRUE(packs.GetFileMD5("dup.txt", digest));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 16), Digest("second"));
  EXPECT_EQ(List("*", true, false), std::vector<std::string>{"dup.txt"});
  char name[32];
  ASSERT_EQ(packs.GetProperty("name", name, sizeof name), CKaPackManager::kPropertyFound);
  EXPECT_STREQ(name, "second.kap");
}

TEST_F(KaPackManagerTest, ASystemPackIsTaggedWhileInUseAndAMissingOneIsNotAdded) {
  EXPECT_FALSE(packs.AddPack("missing.kap", true, false));
  {
    // A manager of its own in an inner scope: its destruction closes the pack, and the kind on
    // disk can be checked after that.
    CKaPackManager system;
    ASSERT_TRUE(system.AddPack("./game.kap", true, false));
    EXPECT_EQ(KindOf("game.kap"), kPackKindFileSystem);
    EXPECT_EQ(ReadThrough(system, "readme.txt"), "top level");
  }
  EXPECT_EQ(KindOf("game.kap"), kPackKindClosed);
}

TEST_F(KaPackManagerTest, APreloadedPackIsServedFromMemory) {
  // Kept to compare with the file after preloading.
  std::string bytes = Read("game.kap");
  ASSERT_TRUE(packs.AddPack("game.kap", false, true));
  // The disk pack is closed: its file can go, and nothing in it changed.
  EXPECT_EQ(Read("game.kap"), bytes);
  // Removing the file before the reads proves that the contents below come from memory.
  ASSERT_TRUE(fs.Remove("game.kap", true, false));
  char name[32];
  ASSERT_EQ(packs.GetProperty("name", name, sizeof name), CKaPackManager::kPropertyFound);
  EXPECT_STREQ(name, "memory_game.kap");
  for (const Entry& entry : kEntries) {
    // Entries stored under a name not in normal form cannot be looked up, so they are left out.
    if (NormalizePackPath(entry.name) != entry.name) continue;
    EXPECT_EQ(ReadThrough(packs, entry.name.c_str()), entry.content) << entry.name;
    uint32_t flags = 0;
    EXPECT_TRUE(packs.GetFileType(entry.name.c_str(), flags));
    // In the memory pack an entry reports method 1, whatever method it had on disk.
    EXPECT_EQ(flags, 1u << 24) << entry.name;
  }
  EXPECT_EQ(List("data\\*", true, false), (std::vector<std::string>{"a.txt", "b.dat"}));
  EXPECT_FALSE(Exists("memory_game.kap"));

  // Preloading again finds its memory pack taken; preloading a pack already added would close
  // the records the index points at. Neither adds anything, and what was added stays readable.
  MakePack("game.kap", {{"readme.txt", "new top level"}}, "1", 0, 10);
  // The new game.kap would need the name memory_game.kap, which the first preload still holds, so
  // the call fails and readme.txt keeps its old content.
  EXPECT_FALSE(packs.AddPack("game.kap", false, true));
  MakePack("other.kap", {{"other.txt", "other"}}, "1", 0, 10);
  ASSERT_TRUE(packs.AddPack("other.kap", false, false));
  EXPECT_FALSE(packs.AddPack("other.kap", false, true));
  EXPECT_EQ(ReadThrough(packs, "readme.txt"), "top level");
  EXPECT_EQ(ReadThrough(packs, "other.txt"), "other");
  // The index follows the last pack that was added successfully; the two refused calls did not
  // replace it, while reads still reach both packs.
  EXPECT_EQ(List("*", true, false), std::vector<std::string>{"other.txt"});
}

}  // namespace
}  // namespace pack_test
