/*
 * Drives the pack manager over real files in a private folder: opening and tagging, creating,
 * closing, deleting, repairing and merging packs. Most tests write a pack, by hand or through a
 * separate manager, act on it through a manager, and then check the answer, the entries and often
 * the raw bytes or tag on disk. The tag tells whether a pack was closed cleanly, so it is checked
 * after failures as well as successes. A scripted stream makes saves fail or ends the process
 * between writes, to show that a pack interrupted during a merge still opens with consistent
 * contents.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "pack_file.h"
#include "pack_manager.h"
#include "pack_manager_fixture.h"
#include "platform/forked_child.h"

namespace pack_test {
namespace {

// A disk pack stream whose writes a test steers: it can end the process with SIGKILL just before
// a chosen write (counting from 1), or refuse every write that would touch the header.
class ScriptedPackFile : public CFlagPackFile {
 public:
  // The write is counted before anything else, so refused writes count too. A refused write
  // answers 0 bytes written and leaves the file alone. The position decides: a write that starts
  // before the end of the header, the tag record included, is refused, and one that starts behind
  // it goes through.
  int32_t Write(const void* buffer, int32_t size) override {
    if (++m_writes == killBeforeWrite) platform::KillCurrentProcess();
    if (failHeaderWrites && Tell() < 36 + static_cast<int32_t>(kNormalPackHeaderSize)) return 0;
    return CFlagPackFile::Write(buffer, size);
  }

  // The counter is at least 1 when it is compared, so the default 0 never kills.
  int killBeforeWrite = 0;
  bool failHeaderWrites = false;

 private:
  int m_writes = 0;
};

// Adds to the shared fixture of the same name a manager that knows the normal pack type and the
// compression methods. Tests that need a clean error state or an early close make managers of
// their own.
class PackManagerTest : public pack_test::PackManagerTest {
 protected:
  void SetUp() override {
    pack_test::PackManagerTest::SetUp();
    manager.RegisterDefaults();
  }
  // The packs close while the folder is still there.
  void TearDown() override {
    for (CPack* pack : manager.GetPackList()) manager.ClosePack(pack);
    pack_test::PackManagerTest::TearDown();
  }

  // Opens path "rb+" on a scripted stream as kind 1; the stream, or null.
  ScriptedPackFile* OpenScripted(const std::string& path) {
    // The test keeps the returned pointer so that it can switch failures on after the pack has
    // been opened normally. It is of use only while the pack is open.
    auto* stream = new ScriptedPackFile;
    if (!stream->OpenFile(path.c_str(), "rb+") || !manager.OpenPack(stream, kPackKindUpdate)) return nullptr;
    return stream;
  }

  // Looks for a part of a line, because the reported lines also hold a source position that may
  // change.
  static bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  CPackManager manager;
};

TEST_F(PackManagerTest, EachOpenKindTagsTheFileWhileOpenAndTagZeroMarksACleanClose) {
  for (int kind : {kPackKindUpdate, kPackKindFileSystem, kPackKindRepair}) {
    // The file is written anew for each kind, so each round starts from a pack that was closed
    // cleanly.
    Write("p.kap", BuildPack100(kPackKindClosed, {{"a", "alpha"}}, "1", 0, 10));
    ASSERT_TRUE(manager.OpenPackFile("p.kap", kind, "rb+", false)) << kind;
    // The file is read while the pack is still open, so the tag must already be on disk and not
    // wait for the close.
    EXPECT_EQ(KindOf("p.kap"), kind);
    EXPECT_EQ(Content(*manager.FindPack("p.kap"), "a"), "alpha");
    EXPECT_TRUE(manager.ClosePack("p.kap"));
    EXPECT_EQ(KindOf("p.kap"), kPackKindClosed) << kind;
  }
  // Plain reading leaves the record alone: a pack left with tag 2 by a crash keeps it.
  Write("p.kap", BuildPack100(kPackKindFileSystem, {{"a", "alpha"}}, "1", 0, 10));
  ASSERT_TRUE(manager.OpenPackFile("p.kap", kPackKindClosed, "rb", false));
  EXPECT_TRUE(manager.ClosePack("p.kap"));
  // A plain read and close must not turn tag 2 into tag 0, or the sign that the pack was left open
  // would be lost.
  EXPECT_EQ(KindOf("p.kap"), kPackKindFileSystem);
}

TEST_F(PackManagerTest, AnOpenPackIsFoundByItsExactNameAndNotOpenedTwice) {
  MakePack("p.kap", {{"a", "alpha"}}, "1", 0, 10);
  ASSERT_TRUE(manager.OpenPackFile("p.kap", kPackKindClosed, "rb", false));
  CPack* pack = manager.FindPack("p.kap");
  ASSERT_NE(pack, nullptr);
  // Asking again with another kind answers true and leaves the file as it is.
  EXPECT_TRUE(manager.OpenPackFile("p.kap", kPackKindUpdate, "rb+", false));
  // The second request didn't reopen the file for update; otherwise the tag would now be 1.
  EXPECT_EQ(KindOf("p.kap"), kPackKindClosed);
  EXPECT_EQ(manager.GetPackList(), std::vector<CPack*>{pack});
  EXPECT_TRUE(manager.HasPack("p.kap"));
  // Packs are looked up by the exact text they were opened with. Case matters and "./p.kap" is not
  // reduced to "p.kap", so callers have to keep to one spelling.
  EXPECT_FALSE(manager.HasPack("P.kap"));
  EXPECT_EQ(manager.FindPack("P.kap"), nullptr);
  EXPECT_EQ(manager.FindPack("./p.kap"), nullptr);
  EXPECT_TRUE(manager.IsPack("p.kap"));
  EXPECT_TRUE(manager.ClosePack(pack));
  // The first close takes the pack off the list, so a second one finds nothing, by pointer or by
  // name, and answers false.
  EXPECT_FALSE(manager.ClosePack(pack));
  EXPECT_FALSE(manager.ClosePack("p.kap"));
}

TEST_F(PackManagerTest, TheKindOfAFileIsReadFromItsFirst36BytesWithoutChangingIt) {
  struct Case {
    std::string bytes;
    int kind;
  };
  std::string tag1 = PackKindTag(1);
  // The tag text is 35 characters and its NUL makes 36. Bytes behind the record don't matter,
  // while a text one character longer or shorter is no tag.
  const Case cases[] = {
      {TagRecord(0) + "rest", 0},
      {TagRecord(1), 1},
      {TagRecord(2) + "rest", 2},
      {TagRecord(3), 3},
      {"not a pack at all, but long enough to hold a record", kPackKindNone},
      {tag1, kPackKindNone},                                   // cut before its NUL
      {tag1 + "x", kPackKindNone},                             // 36 bytes, no NUL: one too long
      {tag1.substr(0, 34) + std::string(2, '\0'), kPackKindNone},  // one too short
      {"", kPackKindNone},
  };
  for (const Case& c : cases) {
    Write("f.kap", c.bytes);
    EXPECT_EQ(manager.GetPackKind("f.kap"), c.kind) << c.bytes;
    EXPECT_EQ(manager.IsPack("f.kap"), c.kind != kPackKindNone) << c.bytes;
    EXPECT_EQ(Read("f.kap"), c.bytes);
  }
  // A file that doesn't exist gives the same answer as one without a tag, so callers can't tell
  // the two apart from the kind.
  EXPECT_EQ(manager.GetPackKind("missing.kap"), kPackKindNone);
  EXPECT_FALSE(manager.IsPack("missing.kap"));
}

TEST_F(PackManagerTest, AFileWithoutATagIsRefusedAndKeepsItsPermissions) {
  Write("data.kap", "these bytes are no pack of ours, whatever the name says");
  MakeReadOnly("data.kap");
  EXPECT_FALSE(manager.OpenPackFile("data.kap", kPackKindUpdate, "rb+", false));
  // The tag has to be checked before the file is made writable. In the other order a refused
  // foreign file would lose its write protection.
  EXPECT_EQ(std::filesystem::status("data.kap").permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
  EXPECT_FALSE(manager.OpenPackFile("data.kap", kPackKindClosed, "rb", false));
  EXPECT_EQ(Read("data.kap"), "these bytes are no pack of ours, whatever the name says");
  EXPECT_TRUE(manager.GetPackList().empty());

  // A read-only pack of ours is made writable to be opened for update.
  MakePack("game.kap", {{"a", "alpha"}}, "1", 0, 10);
  MakeReadOnly("game.kap");
  ASSERT_TRUE(manager.OpenPackFile("game.kap", kPackKindUpdate, "rb+", false));
  EXPECT_EQ(KindOf("game.kap"), kPackKindUpdate);
}

TEST_F(PackManagerTest, APackWhoseHeaderOrTableCannotBeReadIsRefusedReportedAndKeepsItsTag) {
  std::string good = BuildPack100(kPackKindUpdate, {{"a", "alpha"}}, "1", 0, 10);
  struct Case {
    const char* what;
    std::string bytes;
    const char* line;  // the report on the engine log; null: refused silently
  };
  // The cases fail one step later each time: reading the type string, reading the version, finding
  // the type, and last reading the table. Cutting 20 bytes removes the record's 16-byte digest and
  // the 4 bytes before it, and the last case points at offset 5000 in a file of 76 bytes.
  const Case cases[] = {
      {"no type string", TagRecord(kPackKindUpdate) + U32(2000), "vrFile.ReadString(TypeName,MAX_STRING_LENGTH) faile!"},
      {"no version", TagRecord(kPackKindUpdate) + Str(kNormalPackType), "vrFile.Read(Version) failed!"},
      {"unknown type", TagRecord(kPackKindUpdate) + Str("OTHER_PACK_TYPE") + U32(101) + std::string(16, '\0'), nullptr},
      {"table cut off", good.substr(0, good.size() - 20), "pPack->Open() failed![p.kap]"},
      {"table past the end", TagRecord(kPackKindUpdate) + Str(kNormalPackType) + U32(101) + U32(5000) + U32(100) +
                                 U32(1) + U32(0),
       "pPack->Open() failed![p.kap]"},
  };
  for (const Case& c : cases) {
    Write("p.kap", c.bytes);
    // Drops the lines logged so far, so that those checked below come from the two opens of this
    // case.
    TakeLines();
    // Both ways of opening must refuse the pack. The update open comes first, and it must not
    // stamp its tag before the header and the table have been read.
    EXPECT_FALSE(manager.OpenPackFile("p.kap", kPackKindUpdate, "rb+", false)) << c.what;
    EXPECT_FALSE(manager.OpenPackFile("p.kap", kPackKindClosed, "rb", false)) << c.what;
    std::vector<std::string> lines = TakeLines();
    if (c.line != nullptr) {
      EXPECT_TRUE(HasLine(lines, "Err place file: engine\\kalvestra\\dlls\\packet\\pack_manager")) << c.what;
      EXPECT_TRUE(HasLine(lines, c.line)) << c.what;
    } else {
      EXPECT_TRUE(lines.empty()) << c.what;
    }
    // Nothing was written: the tag still tells that the pack was left open.
    EXPECT_EQ(Read("p.kap"), c.bytes) << c.what;
    EXPECT_TRUE(manager.GetPackList().empty());
  }
}

TEST_F(PackManagerTest, ACreatedPackIsTaggedAtOnceAndSavesToTheFormatsFreshPack) {
  // This test runs on the real clock, so the creation time is held between two readings instead of
  // being compared with a constant.
  uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  // The backslash is taken as a folder separator on disk, where the file is sub/new.kap, but the
  // manager keeps the name as given, and later calls must use the same spelling.
  ASSERT_TRUE(manager.CreatePack("sub\\new.kap", false, 0));
  EXPECT_FALSE(manager.CreatePack("sub\\new.kap", false, 0));
  EXPECT_EQ(KindOf("sub/new.kap"), kPackKindUpdate);
  // Both start values are wrong answers, so the checks fail if GetTimeRange leaves either one
  // unset.
  uint32_t start = 1;
  uint32_t end = 0;
  manager.FindPack("sub\\new.kap")->GetTimeRange(start, end);
  EXPECT_EQ(start, 0u);
  EXPECT_GE(end, before);
  EXPECT_LE(end, static_cast<uint32_t>(std::time(nullptr)));
  ASSERT_TRUE(manager.ClosePack("sub\\new.kap"));

  // Tag 0, the header pointing at a table area of 2 x 16 + 1024 + 8 bytes at 76, the end byte.
  std::string bytes = Read("sub/new.kap");
  // 76 bytes of tag record and header plus the 1064-byte table area make 1140.
  ASSERT_EQ(bytes.size(), 1140u);
  EXPECT_EQ(bytes.substr(0, 36), TagRecord(kPackKindClosed));
  EXPECT_EQ(bytes.substr(36, 40), Str(kNormalPackType) + U32(101) + U32(76) + U32(1064) + U32(0) + U32(0));
  // Only the plain size of the table is compared, because the encoded bytes depend on the creation
  // time.
  EXPECT_EQ(bytes.substr(76, 4), U32(16));
  EXPECT_EQ(static_cast<uint8_t>(bytes.back()), 0xEE);

  // In memory nothing reaches the disk.
  ASSERT_TRUE(manager.CreatePack("memory.kap", true, 4096));
  CPack* memory = manager.FindPack("memory.kap");
  ASSERT_TRUE(memory->AddFileData("x", "xyz", 3, manager.GetCompress(3, 0), 1000, false));
  EXPECT_EQ(Content(*memory, "x"), "xyz");
  EXPECT_EQ(manager.GetPackList(), std::vector<CPack*>{memory});
  EXPECT_TRUE(manager.ClosePack("memory.kap"));
  EXPECT_FALSE(Exists("memory.kap"));
}

TEST_F(PackManagerTest, APackOpenedInMemoryNeverWritesItsFile) {
  Write("p.kap", BuildPack100(kPackKindClosed, {{"a", "alpha"}, {"b", "beta"}}, "1", 0, 10));
  std::string bytes = Read("p.kap");
  // The mode is "rb" although the kind asks for update: the changes below are made to the copy in
  // memory.
  ASSERT_TRUE(manager.OpenPackFile("p.kap", kPackKindUpdate, "rb", true));
  CPack* pack = manager.FindPack("p.kap");
  EXPECT_EQ(Content(*pack, "b"), "beta");
  EXPECT_TRUE(pack->RemoveFile("a"));
  ASSERT_TRUE(pack->AddFileData("c", "gamma", 5, manager.GetCompress(2, 0), 1000, false));
  EXPECT_TRUE(manager.ClosePack(pack));
  // The comparison takes in the tag record, so neither the update tag nor the removed and added
  // entries may reach the file.
  EXPECT_EQ(Read("p.kap"), bytes);
}

TEST_F(PackManagerTest, AFailedSaveAtCloseAnswersFalseAndLeavesTheOpenTag) {
  MakePack("p.kap", {{"a", "alpha"}}, "1", 0, 10);
  ScriptedPackFile* stream = OpenScripted("p.kap");
  ASSERT_NE(stream, nullptr);
  CPack* pack = manager.FindPack("p.kap");
  ASSERT_TRUE(pack->AddFileData("b", "beta", 4, manager.GetCompress(1, 0), 1000, false));
  // Switched on after the entry has been added, so the refusals strike the save made by ClosePack.
  stream->failHeaderWrites = true;
  EXPECT_FALSE(manager.ClosePack(pack));
  // A failed save still takes the pack off the list. The caller learns of the loss from the answer
  // alone and can't try the close again.
  EXPECT_TRUE(manager.GetPackList().empty());
  EXPECT_EQ(KindOf("p.kap"), kPackKindUpdate);
  // The header still points at the old table.
  ASSERT_TRUE(manager.OpenPackFile("p.kap", kPackKindClosed, "rb", false));
  // The new entry is gone but the old one is whole: the save must not overwrite the old table or
  // live entries before the header is switched to the new table.
  EXPECT_EQ(EntryNames(*manager.FindPack("p.kap")), std::vector<std::string>{"a"});
  EXPECT_EQ(Content(*manager.FindPack("p.kap"), "a"), "alpha");
}

TEST_F(PackManagerTest, DeletePackClosesThePackAndDeletesItsFile) {
  MakePack("p.kap", {{"a", "alpha"}}, "1", 0, 10);
  ASSERT_TRUE(manager.OpenPackFile("p.kap", kPackKindUpdate, "rb+", false));
  EXPECT_TRUE(manager.DeletePack(manager.FindPack("p.kap")));
  EXPECT_FALSE(Exists("p.kap"));
  EXPECT_TRUE(manager.GetPackList().empty());
  // A name no pack has: nothing to close, and a missing file is no failure of the deletion.
  EXPECT_TRUE(manager.DeletePack("missing.kap"));
}

TEST_F(PackManagerTest, RepairDeletesOnlyAFileThatWasReadAndCarriesNoTag) {
  Write("junk.kap", "no tag here, only junk that is long enough to fill a record");
  // The answer is false although the file is removed, because no pack was repaired.
  EXPECT_FALSE(manager.RepairPack("junk.kap"));
  EXPECT_FALSE(Exists("junk.kap"));

  EXPECT_FALSE(manager.RepairPack("missing.kap"));

  // A pack left open during an update whose table is gone stays for someone to look at.
  std::string damaged = BuildPack100(kPackKindUpdate, {{"a", "alpha"}}, "1", 0, 10);
  // Ten bytes less cuts into the digest of the last record, so the table can't be read to its end.
  damaged.resize(damaged.size() - 10);
  Write("damaged.kap", damaged);
  EXPECT_FALSE(manager.RepairPack("damaged.kap"));
  EXPECT_EQ(Read("damaged.kap"), damaged);
  EXPECT_EQ(manager.GetPackKind("damaged.kap"), kPackKindUpdate);

  // A readable pack left open: its digests are made right again and it is closed cleanly.
  std::string pack = BuildPack100(kPackKindUpdate, {{"a", "alpha"}, {"b", "beta"}}, "1", 0, 10);
  // The digest is found by its own bytes and replaced by another of 16 bytes. Sizes and offsets
  // stay valid and the content is untouched, so the repair has a wrong digest to correct and
  // nothing else.
  size_t digestAt = pack.find(Digest("alpha"));
  pack.replace(digestAt, 16, Digest("wrong"));
  Write("left.kap", pack);
  EXPECT_TRUE(manager.RepairPack("left.kap"));
  EXPECT_EQ(KindOf("left.kap"), kPackKindClosed);
  EXPECT_TRUE(manager.GetPackList().empty());
  ASSERT_TRUE(manager.OpenPackFile("left.kap", kPackKindClosed, "rb", false));
  CPack* repaired = manager.FindPack("left.kap");
  // The repair works the digest out again from the stored content and keeps the entry; it doesn't
  // drop the entry for the mismatch.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(repaired->FindEntry("a")->MD5), 16), Digest("alpha"));
  EXPECT_EQ(Content(*repaired, "b"), "beta");
}

TEST_F(PackManagerTest, MergeRulesForVersionsAndTimeRanges) {
  struct Case {
    const char* what;
    std::string targetMain;
    uint32_t targetStart, targetEnd;
    std::string sourceMain;
    uint32_t sourceStart, sourceEnd;
    bool always;
    bool result;
    int32_t code;
    bool copied;
    uint32_t start, end;  // the target's range afterwards
  };
  // Ranges may touch or overlap but leave no gap: 0 to 100 joins 100 to 200, while 0 to 99 is
  // refused with code 3. A source that doesn't end later than the target is accepted without
  // copying, unless always is set. That flag overrides neither the gap rule nor the main version
  // rule, code 2. After a copy the target's range spans both: 100 to 200 with 0 to 150 gives 0 to
  // 200.
  const Case cases[] = {
      {"ranges that touch", "1", 0, 100, "1", 100, 200, false, true, 0, true, 0, 200},
      {"a gap of one second", "1", 0, 99, "1", 100, 200, false, false, 3, false, 0, 99},
      {"a gap the other way", "1", 300, 400, "1", 100, 200, true, false, 3, false, 300, 400},
      {"an older source", "1", 100, 200, "1", 0, 100, false, true, 0, false, 100, 200},
      {"the same end", "1", 0, 200, "1", 50, 200, false, true, 0, false, 0, 200},
      {"the same end, always", "1", 0, 200, "1", 50, 200, true, true, 0, true, 0, 200},
      {"an older source, always", "1", 100, 200, "1", 0, 150, true, true, 0, true, 0, 200},
      {"a newer source inside", "1", 0, 100, "1", 20, 150, false, true, 0, true, 0, 150},
      {"other main versions", "1", 0, 100, "2", 100, 200, true, false, 2, false, 0, 100},
  };
  for (const Case& c : cases) {
    // A new manager for each case, because a success doesn't reset the last error and the code 0
    // expected here would otherwise be left over from an earlier case.
    CPackManager merger;
    merger.RegisterDefaults();
    MakePack("target.kap", {{"kept", "old kept"}, {"both", "old both"}}, c.targetMain, c.targetStart, c.targetEnd);
    MakePack("source.kap", {{"both", "new both", 3}, {"added", "new added", 5}}, c.sourceMain, c.sourceStart,
             c.sourceEnd);
    ASSERT_TRUE(merger.OpenPackFile("target.kap", kPackKindUpdate, "rb+", false));
    ASSERT_TRUE(merger.OpenPackFile("source.kap", kPackKindClosed, "rb", false));
    CPack* target = merger.FindPack("target.kap");
    CPack* source = merger.FindPack("source.kap");
    // The sub versions now differ, which must not stop the merge, and the target must keep its
    // own.
    source->SetContentVersions(c.sourceMain, "another sub version");
    EXPECT_EQ(merger.MergePack(target, source, true, c.always, false), c.result) << c.what;
    EXPECT_EQ(merger.GetLastErrorCode(), c.code) << c.what;
    EXPECT_EQ(Content(*target, "both"), c.copied ? "new both" : "old both") << c.what;
    EXPECT_EQ(Content(*target, "added"), c.copied ? "new added" : "<missing>") << c.what;
    EXPECT_EQ(Content(*target, "kept"), "old kept") << c.what;
    uint32_t start = 0;
    uint32_t end = 0;
    target->GetTimeRange(start, end);
    EXPECT_EQ(start, c.start) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
    std::string mainVersion, subVersion;
    target->GetContentVersions(mainVersion, subVersion);
    EXPECT_EQ(mainVersion, c.targetMain) << c.what;
    EXPECT_EQ(subVersion, "sub") << c.what;
  }
  CPackManager texts;
  texts.RegisterDefaults();
  EXPECT_EQ(texts.GetLastErrorText(), "no error.");
  MakePack("target.kap", {}, "1", 0, 99);
  MakePack("source.kap", {}, "1", 100, 200);
  EXPECT_FALSE(texts.MergePackFiles("target.kap", "source.kap", true, false, false));
  EXPECT_EQ(texts.GetLastErrorText(), "time version info not match!");
  // MergePackFiles leaves both packs open. The source has to be closed before its file is written
  // again, or the next merge would find the old pack by name and use that.
  texts.ClosePack("source.kap");
  MakePack("source.kap", {}, "2", 0, 200);
  EXPECT_FALSE(texts.MergePackFiles("target.kap", "source.kap", true, false, false));
  EXPECT_EQ(texts.GetLastErrorText(), "main version info not match!");
  // A success keeps what the last failure left.
  texts.ClosePack("source.kap");
  MakePack("source.kap", {}, "1", 0, 200);
  EXPECT_TRUE(texts.MergePackFiles("target.kap", "source.kap", true, false, false));
  EXPECT_EQ(texts.GetLastErrorCode(), CPackManager::kErrorMainVersion);
}

TEST_F(PackManagerTest, MergeCopiesWithTheEntrysMethodOrPlainAndReplacesOnlyWhenAsked) {
  MakePack("source.kap", {{"both", "new both", 3}, {"added", "new added", 5}}, "1", 100, 200);
  for (bool storePlain : {false, true}) {
    for (bool replace : {false, true}) {
      CPackManager merger;
      merger.RegisterDefaults();
      // The target is rebuilt for each combination because a merge changes it. The source is only
      // read, so one copy serves all four.
      MakePack("target.kap", {{"both", "old both"}}, "1", 0, 100);
      ASSERT_TRUE(merger.MergePackFiles("target.kap", "source.kap", replace, false, storePlain));
      CPack* target = merger.FindPack("target.kap");
      EXPECT_EQ(Content(*target, "both"), replace ? "new both" : "old both");
      // The replaced entry has method 3 only if it was copied and kept its own method. Kept from
      // the target or stored plain, it has method 1.
      EXPECT_EQ(target->FindEntry("both")->CompressMode, replace && !storePlain ? 3u : 1u);
      FileInfo* added = target->FindEntry("added");
      ASSERT_NE(added, nullptr);
      EXPECT_EQ(added->CompressMode, storePlain ? 1u : 5u);
      // The source entry was written with time 1000; a merged entry gets 0 instead, so its age
      // can't be read from the pack.
      EXPECT_EQ(added->WriteTime, 0u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(added->MD5), 16), Digest("new added"));
      // Both packs stay open in the manager; the merged target reaches the file.
      EXPECT_EQ(merger.GetPackList().size(), 2u);
    }
  }
  // A second manager reads the file after the last round, so the merged entry is shown to be on
  // disk and not just in the merging manager's memory.
  CPackManager reader;
  ASSERT_TRUE(reader.RegisterDefaults());
  ASSERT_TRUE(reader.OpenPackFile("target.kap", kPackKindClosed, "rb", false));
  EXPECT_EQ(Content(*reader.FindPack("target.kap"), "added"), "new added");
}

TEST_F(PackManagerTest, AMergeThatCannotCopyEverythingFailsAndLeavesTheRangeAlone) {
  // The source lists an entry whose bytes do not decode and one of a method nobody registered.
  Write("source.kap", BuildPack100(kPackKindClosed,
                                   {{"broken", "these are no zlib bytes", 3}, {"good", "good", 1}, {"odd", "odd", 9}},
                                   "1", 100, 200));
  MakePack("target.kap", {{"kept", "old kept"}}, "1", 0, 100);
  EXPECT_FALSE(manager.MergePackFiles("target.kap", "source.kap", true, true, false));
  EXPECT_EQ(manager.GetLastErrorCode(), CPackManager::kErrorCopy);
  CPack* target = manager.FindPack("target.kap");
  uint32_t start = 0;
  uint32_t end = 0;
  target->GetTimeRange(start, end);
  // The source ends at 200, but the target must not claim that time while entries are missing from
  // it; a later merge from the same source would then be skipped as not newer.
  EXPECT_EQ(end, 100u);
  // One bad entry doesn't stop the copying. The good one arrives although the merge as a whole
  // fails.
  EXPECT_EQ(Content(*target, "good"), "good");
  EXPECT_EQ(Content(*target, "kept"), "old kept");

  // A save that fails is a failed merge too.
  manager.ClosePack("target.kap");
  manager.ClosePack("source.kap");
  MakePack("source.kap", {{"good", "good"}}, "1", 100, 200);
  ScriptedPackFile* stream = OpenScripted("target.kap");
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(manager.OpenPackFile("source.kap", kPackKindClosed, "rb", false));
  stream->failHeaderWrites = true;
  EXPECT_FALSE(manager.MergePack(manager.FindPack("target.kap"), manager.FindPack("source.kap"), true, true, false));
  EXPECT_EQ(manager.GetLastErrorCode(), CPackManager::kErrorCopy);
}

TEST_F(PackManagerTest, APackIsNeverMergedIntoItself) {
  MakePack("p.kap", {{"a", "alpha"}}, "1", 0, 100);
  std::string before = Read("p.kap");
  // The last two spellings don't match the open pack by name, so the manager has to notice in
  // another way that they lead to the same file.
  for (const char* source : {"p.kap", "./p.kap", ".\\p.kap"}) {
    CPackManager merger;
    merger.RegisterDefaults();
    EXPECT_FALSE(merger.MergePackFiles("p.kap", source, true, true, false)) << source;
    EXPECT_EQ(merger.GetLastErrorCode(), CPackManager::kErrorSamePack) << source;
    EXPECT_EQ(merger.GetLastErrorText(), "can't merge pack into itself!");
    CPack* pack = merger.FindPack("p.kap");
    // Passing the same pack twice by pointer is refused too, whatever the flags say.
    EXPECT_FALSE(merger.MergePack(pack, pack, true, true, true));
    EXPECT_EQ(Content(*pack, "a"), "alpha");
  }
  // Opened for update and closed without a change: only the tag was ever written.
  EXPECT_EQ(Read("p.kap"), before);
}

TEST_F(PackManagerTest, APackOfAMergeThatDoesNotOpenIsErrorOne) {
  MakePack("p.kap", {{"a", "alpha"}}, "1", 0, 100);
  // The target is opened with "rb+" and the source with "rb", so the mode in the error text tells
  // which of the two failed.
  EXPECT_FALSE(manager.MergePackFiles("missing.kap", "p.kap", true, true, false));
  EXPECT_EQ(manager.GetLastErrorCode(), CPackManager::kErrorOpen);
  EXPECT_EQ(manager.GetLastErrorText(), "open pack failed ! mode is [rb+]!");
  EXPECT_FALSE(manager.MergePackFiles("p.kap", "missing.kap", true, true, false));
  EXPECT_EQ(manager.GetLastErrorText(), "open pack failed ! mode is [rb]!");
}

TEST_F(PackManagerTest, TheDefaultsAreTheNormalPackAndTheSevenMethodsInOrder) {
  for (uint32_t mode = 1; mode <= 7; ++mode) {
    CCompress* method = manager.GetCompress(mode, 0);
    ASSERT_NE(method, nullptr) << mode;
    EXPECT_EQ(method->GetMode(), mode);
  }
  EXPECT_EQ(manager.GetCompress(8, 0), nullptr);
  // Both arguments must match a registered method: mode 1 exists with 0 as the second argument,
  // not with 1.
  EXPECT_EQ(manager.GetCompress(1, 1), nullptr);
  CPackManager empty;
  EXPECT_EQ(empty.GetCompress(1, 0), nullptr);
  Write("p.kap", BuildPack100(kPackKindClosed, {}, "1", 0, 10));
  // Without the defaults the pack type is unknown, so even a well-formed pack without entries
  // doesn't open.
  EXPECT_FALSE(empty.OpenPackFile("p.kap", kPackKindClosed, "rb", false));
}

// Kills a merge in a child process before each of its writes in turn, and checks after every
// kill that the target opens, says it was left open, and holds every entry with its old or its
// new content, never a mixture; then that the start-up repair closes it with the same contents.
TEST_F(PackManagerTest, AMergeKilledBetweenAnyTwoWritesLeavesOldOrNewContents) {
  const std::string bigOld(5000, 'o');
  const std::string bigNew(10000, 'n');
  // The entries cover each kind of change: a stays, b is replaced under another method, c grows
  // from 5000 to 10000 bytes, and d is new.
  MakePack("target.kap", {{"a", "old a"}, {"b", "old b", 3}, {"c", bigOld}}, "1", 0, 100);
  MakePack("source.kap", {{"b", "new b", 5}, {"c", bigNew}, {"d", "new d", 7}}, "1", 100, 200);
  const std::string original = Read("target.kap");
  struct Versions {
    std::string old, fresh;
  };
  const std::vector<std::pair<std::string, Versions>> expected = {
      {"a", {"old a", "old a"}}, {"b", {"old b", "new b"}}, {"c", {bigOld, bigNew}}, {"d", {"<missing>", "new d"}}};

  int kills = 0;
  int killsAfterCommit = 0;
  platform::ChildEnd end = platform::ChildEnd::kKilled;
  // Each round kills one write later and the loop ends with the first child that gets through. If
  // a merge made 12 writes, round 13 would run to its end. The limit of 500 keeps the loop finite
  // should the kills never stop.
  for (int write = 1; end == platform::ChildEnd::kKilled && write < 500; ++write) {
    // The earlier child left a half-merged or repaired target, so each round starts again from the
    // same bytes.
    Write("target.kap", original);
    // The child has its own copy of memory, so a failed check recorded there would be lost to the
    // parent. It throws instead, and the numbers tell the steps apart.
    end = platform::RunInForkedChild([&] {
      CPackManager child;
      child.RegisterDefaults();
      auto* stream = new ScriptedPackFile;
      stream->killBeforeWrite = write;
      if (!stream->OpenFile("target.kap", "rb+") || !child.OpenPack(stream, kPackKindUpdate)) throw 1;
      if (!child.OpenPackFile("source.kap", kPackKindClosed, "rb", false)) throw 2;
      if (!child.MergePack(child.FindPack("target.kap"), child.FindPack("source.kap"), true, true, false)) throw 3;
      // The close belongs to the run, so its writes are among those the kill can strike.
      if (!child.ClosePack("target.kap")) throw 4;
    });
    ASSERT_NE(end, platform::ChildEnd::kFailed) << "write " << write;
    if (end != platform::ChildEnd::kKilled) break;
    ++kills;
    // This must hold for a kill before write 1 as well, so the update tag has to be on disk before
    // the first write that the stream counts.
    EXPECT_EQ(KindOf("target.kap"), kPackKindUpdate) << "write " << write;
    // The first pass reads the file just as the kill left it; the second repairs it and expects
    // the same contents. The kill is counted as after the commit in the first pass only, so it
    // isn't counted twice.
    for (int pass = 0; pass < 2; ++pass) {
      CPackManager after;
      after.RegisterDefaults();
      if (pass == 1) {
        ASSERT_TRUE(after.RepairPack("target.kap")) << "write " << write;
      }
      ASSERT_TRUE(after.OpenPackFile("target.kap", kPackKindClosed, "rb", false)) << "write " << write;
      CPack* pack = after.FindPack("target.kap");
      uint32_t start = 0;
      uint32_t rangeEnd = 0;
      pack->GetTimeRange(start, rangeEnd);
      // The end of the range shows which header is in force: 100 is the target's own, 200 the
      // merged one.
      bool merged = rangeEnd == 200;
      if (merged && pass == 0) ++killsAfterCommit;
      EXPECT_TRUE(merged || rangeEnd == 100) << "write " << write;
      for (const auto& [name, versions] : expected) {
        std::string content = Content(*pack, name);
        EXPECT_TRUE(content == versions.old || content == versions.fresh)
            << "write " << write << " entry " << name << ": " << content.substr(0, 20);
        // The range is widened with the entries, in the same header.
        if (merged) {
          // Once the widened range is visible, old contents are no longer acceptable. Otherwise a
          // later merge would take the pack for up to date while entries were missing.
          EXPECT_EQ(content, versions.fresh) << "write " << write << " entry " << name;
        }
      }
    }
    EXPECT_EQ(KindOf("target.kap"), kPackKindClosed);
  }
  // Fails if the loop stopped at its limit with the child still being killed, which would mean
  // that the complete merge was never reached.
  EXPECT_EQ(end, platform::ChildEnd::kExited);
  // Guards against a run that proves nothing because the scripted stream hardly saw a write.
  EXPECT_GT(kills, 3);
  std::printf("merge killed before each of its first %d writes, %d of them after the new header\n", kills,
              killsAfterCommit);
  // Unkilled, the merge is complete and closed cleanly.
  EXPECT_EQ(KindOf("target.kap"), kPackKindClosed);
  CPackManager after;
  after.RegisterDefaults();
  ASSERT_TRUE(after.OpenPackFile("target.kap", kPackKindClosed, "rb", false));
  for (const auto& [name, versions] : expected) {
    EXPECT_EQ(Content(*after.FindPack("target.kap"), name), versions.fresh);
  }
}

}  // namespace
}  // namespace pack_test
