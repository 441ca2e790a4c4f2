/*
 * Checks a file system that lays loose files on disk over the entries of a pack. The fixture
 * builds the pack, hands its manager and the disk file system to the combined one, and then writes
 * loose files whose names partly match packed ones. Contents that differ by source show which side
 * answered. Reads ask the disk first and fall back to the pack, listings join both, writes land on
 * disk, and a removal reaches the pack when the disk reports failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ka_archive.h"
#include "ka_encoding.h"
#include "ka_pack_and_ansi_manager.h"
#include "ka_pack_manager.h"
#include "pack_manager_fixture.h"

namespace pack_test {
namespace {

using ka_base::KaArchive;

// The combined file system over "game.kap" and the fixture's disk file system, as the updater
// builds it; a few names exist on disk, in the pack, or in both.
class KaPackAndAnsiManagerTest : public PackManagerTest {
 protected:
  // The base fixture is set up first and the pack is written before AddPack opens it. The loose
  // both.txt has 22 characters against 11 in the pack, so a size alone tells the two apart. The
  // directory "ucfile" is left empty on disk, which means that render.lua can come from nowhere
  // but the pack.
  void SetUp() override {
    PackManagerTest::SetUp();
    MakePack("game.kap",
             {{"both.txt", "packed both"}, {"ucfile\\render.lua", "packed script", 3}, {"packed.txt", "packed only"}},
             "1", 0, 10);
    auto* packs = new CKaPackManager;
    ASSERT_TRUE(packs->AddPack("game.kap", false, false));
    combined = std::make_unique<CKaPackAndAnsiManager>(packs, &fs);
    combined->Startup();
    Write("both.txt", "loose both, and longer");
    std::filesystem::create_directories("ucfile");
    std::filesystem::create_directories("packed.txt.d");
  }
  // The combined file system is shut down and destroyed before the base fixture is torn down,
  // since it uses the base's fs and the pack file.
  void TearDown() override {
    combined->Shutdown();
    combined.reset();
    PackManagerTest::TearDown();
  }

  // The text is cut to the number of bytes Serialize reports, so a short read shows up as a
  // shorter string. A negative length counts as 0, and a name that does not open gives "<null>",
  // which differs from an empty file.
  std::string ReadThrough(const char* name, uint32_t flags = 0) {
    KaArchive* archive = combined->OpenArchive(name, flags, nullptr);
    if (archive == nullptr) return "<null>";
    std::string content(static_cast<size_t>(std::max(archive->GetLength(), 0)), '\0');
    content.resize(static_cast<size_t>(archive->Serialize(content.data(), static_cast<int32_t>(content.size()))));
    combined->ReleaseArchive(archive);
    return content;
  }

  std::unique_ptr<CKaPackAndAnsiManager> combined;
};

TEST_F(KaPackAndAnsiManagerTest, ALooseFileHidesThePackedOne) {
  EXPECT_EQ(ReadThrough("both.txt"), "loose both, and longer");
  EXPECT_EQ(combined->GetFileSize("both.txt"), 22);
  EXPECT_TRUE(combined->IsFile("both.txt"));
  // Once the loose file is gone the packed one shows through.
  ASSERT_TRUE(fs.Remove("both.txt", true, false));
  // The removal went to fs directly, behind the combined file system's back, and the next lookup
  // already sees it: the choice between disk and pack is made anew.
  EXPECT_EQ(ReadThrough("both.txt"), "packed both");
  EXPECT_EQ(combined->GetFileSize("both.txt"), 11);
}

TEST_F(KaPackAndAnsiManagerTest, NamesTheDiskDoesNotHoldAsFilesGoToThePacks) {
  struct Case {
    const char* name;
    const char* content;
  };
  const Case cases[] = {
      {"packed.txt", "packed only"},
      {"PACKED.TXT", "packed only"},             // the disk has no such file; the packs normalise it
      {"ucfile\\render.lua", "packed script"},  // "ucfile" is a directory on disk
      {"./ucfile/Render.lua", "packed script"},
      {"missing.txt", "<null>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadThrough(c.name), c.content) << c.name;
    EXPECT_EQ(combined->IsFile(c.name), std::string(c.content) != "<null>") << c.name;
  }
  // A missing name has size 0, like an empty file; IsFile is what tells them apart.
  EXPECT_EQ(combined->GetFileSize("missing.txt"), 0);
  // The answer is false even for directories that exist on disk, "ucfile" and "packed.txt.d"
  // alike.
  EXPECT_FALSE(combined->IsDirectory("ucfile"));
  EXPECT_FALSE(combined->IsDirectory("packed.txt.d"));
}

TEST_F(KaPackAndAnsiManagerTest, OpeningCountsOnceAndATextKeepsItsByteOrderMark) {
  Write("marked.txt", "\xEF\xBB\xBFtext");
  // Compared by difference, as other archives may be open. One loose and one packed file are
  // opened, and either raises the count by exactly one: the combined layer adds no count of its
  // own.
  int opening = ka_base::kaGetOpeningFiles();
  for (const char* name : {"both.txt", "packed.txt"}) {
    KaArchive* archive = combined->OpenArchive(name, 0, nullptr);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(ka_base::kaGetOpeningFiles(), opening + 1) << name;
    combined->ReleaseArchive(archive);
    EXPECT_EQ(ka_base::kaGetOpeningFiles(), opening) << name;
  }
  // The mark is read once: the default encoding does not override it.
  ka_base::KaEncoding* gbk = manager.Find("GBK");
  ASSERT_NE(gbk, nullptr);
  KaArchive* text = combined->OpenText("marked.txt", 0, gbk);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetEncoding(), manager.Find("UTF-8"));
  char rest[5] = {};
  // The file holds 7 bytes, 3 of mark and 4 of text. Reading 4 gives "text", so OpenText has
  // already moved past the mark.
  EXPECT_EQ(text->Serialize(rest, 4), 4);
  EXPECT_STREQ(rest, "text");
  combined->ReleaseArchive(text);
  EXPECT_EQ(ka_base::kaGetOpeningFiles(), opening);
}

TEST_F(KaPackAndAnsiManagerTest, ListsJoinTheDiskAndThePacksDiskFirst) {
  // both.txt is listed twice, once from each side: the joined list drops no duplicates.
  EXPECT_EQ(Names(combined->ListDir("*.txt", true, false)),
            (std::vector<std::string>{"both.txt", "both.txt", "packed.txt"}));
  EXPECT_EQ(Names(combined->ListDir("ucfile\\*", true, false)), std::vector<std::string>{"render.lua"});
}

TEST_F(KaPackAndAnsiManagerTest, WritesTimesAndDirectoriesGoToTheDisk) {
  // Writing a name the pack holds creates a loose file, which hides the packed entry from then on.
  KaArchive* writer = combined->OpenWrite(0, "packed.txt", 0, 0);
  ASSERT_NE(writer, nullptr);
  // Serialize takes a non-const pointer because it serves reading and writing alike; a writer just
  // reads from it.
  ASSERT_EQ(writer->Serialize(const_cast<char*>("on disk"), 7), 7);
  combined->ReleaseArchive(writer);
  EXPECT_EQ(Read("packed.txt"), "on disk");
  EXPECT_EQ(ReadThrough("packed.txt"), "on disk");

  EXPECT_TRUE(combined->MakeDir("made", false));
  EXPECT_TRUE(Exists("made"));
  EXPECT_GT(combined->GetModificationTime("both.txt"), 0);
  EXPECT_EQ(combined->GetModificationTime("packed.txt.missing"), -1);
  EXPECT_TRUE(combined->SetAttributes("both.txt", 0));
  EXPECT_EQ(combined->GetAttributes("both.txt"), ka_base::KaFile::kAttributeReadable);
  // The destination comes before the source.
  EXPECT_TRUE(combined->Copy(0, "copy.txt", "both.txt", false, false, 0, {}));
  EXPECT_EQ(Read("copy.txt"), "loose both, and longer");
  // Nothing of the packs' own is forwarded.
  uint8_t digest[16];
  uint32_t flags = 0;
  char value[32];
  // These queries fail here although the pack manager answers them when it is asked directly.
  EXPECT_FALSE(combined->GetFileMD5("packed.txt", digest));
  EXPECT_FALSE(combined->GetDirectoryMD5("", digest));
  EXPECT_FALSE(combined->IsPacked());
  EXPECT_FALSE(combined->GetFileType("ucfile\\render.lua", flags));
  EXPECT_EQ(combined->GetLocation("ucfile\\render.lua", "name", value, sizeof value), ka_base::KaFile::kLocationNone);
  EXPECT_EQ(combined->GetProperty("name", value, sizeof value), ka_base::KaFile::kPropertyUnsupported);
}

TEST_F(KaPackAndAnsiManagerTest, RemoveTriesTheDiskThenThePacks) {
  // The disk removes what it has, and a missing file is already removed for it.
  EXPECT_TRUE(combined->Remove("both.txt", true, false));
  EXPECT_FALSE(Exists("both.txt"));
  EXPECT_EQ(ReadThrough("both.txt"), "packed both");
  // The second argument says whether the file must exist. With false, the disk counts the missing
  // file as removed, so the pack is not asked and its entry stays.
  EXPECT_TRUE(combined->Remove("both.txt", false, false));
  EXPECT_EQ(ReadThrough("both.txt"), "packed both");
  // Only when the disk must find the file and does not, the packs are asked.
  EXPECT_TRUE(combined->Remove("both.txt", true, false));
  EXPECT_EQ(ReadThrough("both.txt"), "<null>");
  // By now neither side holds the name, so the failure comes through.
  EXPECT_FALSE(combined->Remove("both.txt", true, false));
}

}  // namespace
}  // namespace pack_test
