/*
 * Plays the update server towards a CSynchroClientFile and checks both its replies and the pack
 * left on disk. A test makes the old pack, creates the object and delivers messages in order: 0x6C
 * with versions and time range, 0x64 with entry lists, then for a requested entry 0x66 data closed
 * by 0x67, or 0x68 when the server lacks it. Replies collect in the fixture's client. Tests
 * destroy the object before reading the pack back, because its destruction completes or drops the
 * result. Digests, temporary names and the factory's refusals are tested without messages.
 */
#include "pack_synchro_client_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_compress.h"
#include "ka_md5.h"
#include "ka_mem_packet.h"
#include "pack.h"
#include "pack_manager.h"
#include "recording_net_client.h"
#include "tests/content_forms.h"
#include "tests/fixtures/wire_bytes.h"
#include "shared/pack_stream.h"
#include "tests/ka_scratch_folder.h"
#include "update_status.h"

namespace {

using ka_base::KaMemPacket;

using update_test::Binary;
using update_test::Long;
using update_test::Text;

// One record of an entry list: name, Offset, SizeInPack, OriginSize, mode, version, WriteTime, MD5.
std::string EntryRecord(const std::string& name, const std::string& content, int32_t mode = 2) {
  // Both size fields carry the length of the plain content although the data travels zlib-packed:
  // "fresh d" gives 7 twice. The digest is of the plain content too, so it can be checked only
  // after unpacking.
  const int32_t size = static_cast<int32_t>(content.size());
  return Text(name) + Long(0) + Long(size) + Long(size) + Long(mode) + Long(0) + Long(1000) + Binary(Md5Of(content));
}

// The replies share the first byte 0x7B and differ in the second; only the request for an entry
// carries more, the entry's name.
const std::string kHeaderTaken("\x7B\x79", 2);
const std::string kNoEntryLeft("\x7B\x7C", 2);
std::string Next(const std::string& name) { return std::string("\x7B\x7A", 2) + Text(name); }

class PackSynchroTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ka_base::kaBaseInit("+[script]\n", nullptr, 0)); }
  // Runs after the test body has returned, so objects held by a test's local pointers are
  // destroyed while the base is still up.
  void TearDown() override { ka_base::kaBaseRelease(); }

  // A pack on disk with those entries (zlib-stored), versions and time range.
  static void MakePack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                       const std::string& mainVersion, uint32_t start, uint32_t end) {
    CPackManager& packs = GetPackManager();
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without a
    // complete pack.
    ASSERT_TRUE(packs.CreatePack(name, false, 0));
    CPack* pack = packs.FindPack(name);
    for (const auto& [entry, content] : entries) {
      ASSERT_TRUE(pack->AddFileData(entry, content.data(), static_cast<uint32_t>(content.size()),
                                    packs.GetCompress(2, 0), 1000, false));
    }
    pack->SetContentVersions(mainVersion, "");
    pack->SetTimeRange(start, end);
    ASSERT_TRUE(packs.ClosePack(name));
  }

  // The content of every entry of a pack on disk, by name.
  static std::vector<std::pair<std::string, std::string>> Entries(const std::string& name) {
    CPackManager& packs = GetPackManager();
    std::vector<std::pair<std::string, std::string>> entries;
    // A pack that cannot be opened gives an empty list, which still fails the comparisons below
    // because each expects at least one entry.
    if (!packs.OpenPackFile(name, 0, "rb", false)) return entries;
    CPack* pack = packs.FindPack(name);
    for (FileInfo* entry : pack->GetFileList()) {
      // The buffer needs its OriginSize bytes before the read, since ReadEntryData is given no
      // buffer length.
      std::string content(entry->OriginSize, '\0');
      pack->ReadEntryData(entry, content.data());
      entries.emplace_back(entry->Name, content);
    }
    packs.ClosePack(name);
    return entries;
  }

  static FileRecord PackRecord(const std::string& name) {
    FileRecord record;
    record.valid = 1;
    record.kind = 2;
    record.name = name;
    return record;
  }

  // Hands one pack sub-message to the object as the body of an update-server message 102.
  void Deliver(CSynchroClientFile& file, const std::string& bytes) {
    // The packet ends with this call, so a piece of data needed later must be kept by the object
    // itself.
    KaMemPacket packet;
    packet.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0);
    CNetPack reader(&packet);
    file.OnData(reader, &client);
  }

  static bool Exists(const char* name) {
    struct stat status;
    return stat(name, &status) == 0;
  }

  ka_base::KaScratchFolder folder;
  // A member of the fixture, so it outlives the objects that reply through it, and its record
  // starts empty in each test.
  RecordingNetClient client;
};

TEST_F(PackSynchroTest, DownloadsWhatDiffersAndMergesIt) {
  // "a" is unchanged and must not be requested, "b" differs, "d" is new, and "c" is in neither
  // list, so the merged pack drops it.
  MakePack("data.kap", {{"a", "same"}, {"b", "old b"}, {"c", "gone"}}, "1.0", 100, 200);
  std::unique_ptr<CSynchroClientFile> file(CreateSynchroFile(PackRecord("data.kap")));
  ASSERT_NE(file, nullptr);
  Deliver(*file, "\x6C" + Text("1.0") + Text("sub") + Long(150) + Long(300));
  // The last field tells whether another list follows: 1 here, 0 in the second list.
  Deliver(*file, "\x64" + Long(1) + EntryRecord("a", "same") + Long(1));
  Deliver(*file, "\x64" + Long(2) + EntryRecord("b", "new b") + EntryRecord("d", "fresh d") + Long(0));
  Deliver(*file, "\x66" + Binary(Zlib("new b")));
  Deliver(*file, "\x67");
  const std::string packed = Zlib("fresh d");
  // Neither piece unpacks alone; the object has to join them until 0x67 ends the entry.
  Deliver(*file, "\x66" + Binary(packed.substr(0, 3)));
  Deliver(*file, "\x66" + Binary(packed.substr(3)));
  Deliver(*file, "\x67");
  EXPECT_EQ(client.sent, (std::vector<std::string>{kHeaderTaken, Next("b"), Next("d"), kNoEntryLeft}));
  // What came is in the temporary pack; the object finishes the pack when it goes.
  EXPECT_TRUE(Exists("data_temp.tmp"));
  file.reset();
  EXPECT_EQ(Entries("data.kap"), (std::vector<std::pair<std::string, std::string>>{
                                     {"a", "same"}, {"b", "new b"}, {"d", "fresh d"}}));
  EXPECT_FALSE(Exists("data_temp.tmp"));
}

TEST_F(PackSynchroTest, AnEntryThatDoesNotCheckOutIsNotStored) {
  MakePack("data.kap", {{"b", "old b"}}, "1.0", 100, 200);
  std::unique_ptr<CSynchroClientFile> file(CreateSynchroFile(PackRecord("data.kap")));
  Deliver(*file, "\x6C" + Text("1.0") + Text("") + Long(150) + Long(300));
  // Each of the three entries fails in its own way: "b" unpacks to the wrong content, "x" is not
  // zlib data, and "y" has mode 99 where the good records have 2.
  Deliver(*file, "\x64" + Long(3) + EntryRecord("b", "new b") + EntryRecord("x", "xx") + EntryRecord("y", "yy", 99) +
                     Long(0));
  Deliver(*file, "\x66" + Binary(Zlib("tampered")));  // not what the record's digest says
  Deliver(*file, "\x67");
  Deliver(*file, "\x66" + Binary("not zlib at all"));
  Deliver(*file, "\x67");
  Deliver(*file, "\x66" + Binary(Zlib("yy")));  // a storage method nobody knows
  Deliver(*file, "\x68");                       // the server lacks it
  // A failed entry must not stall the exchange: the object still moves on to the end of its list.
  EXPECT_EQ(client.sent.back(), kNoEntryLeft);
  file.reset();
  // The failed replacement leaves the old "b" in place, and neither "x" nor "y" appears.
  EXPECT_EQ(Entries("data.kap"), (std::vector<std::pair<std::string, std::string>>{{"b", "old b"}}));
}

TEST_F(PackSynchroTest, AnotherMainVersionFailsTheUpdateAndKeepsThePack) {
  MakePack("data.kap", {{"b", "old b"}, {"c", "kept"}}, "1.0", 100, 200);
  std::unique_ptr<CSynchroClientFile> file(CreateSynchroFile(PackRecord("data.kap")));
  Deliver(*file, "\x6C" + Text("2.0") + Text("") + Long(150) + Long(300));
  Deliver(*file, "\x64" + Long(1) + EntryRecord("b", "new b") + Long(0));
  EXPECT_EQ(UpdateStatus().GetStatus(), 8);
  EXPECT_EQ(UpdateStatus().GetText(), "msg_language_version_err");
  // Data arriving after the failure must change nothing. "c" stays as well, although the list does
  // not name it; a successful update would have dropped it.
  Deliver(*file, "\x66" + Binary(Zlib("new b")));
  Deliver(*file, "\x67");
  file.reset();
  EXPECT_EQ(Entries("data.kap"), (std::vector<std::pair<std::string, std::string>>{{"b", "old b"}, {"c", "kept"}}));
  EXPECT_FALSE(Exists("data_temp.tmp"));
}

TEST_F(PackSynchroTest, ANewPackIsWrittenDirectlyOrDeletedWithoutAHeader) {
  std::unique_ptr<CSynchroClientFile> stopped(CreateSynchroFile(PackRecord("new.kap")));
  ASSERT_NE(stopped, nullptr);
  // With no old pack to merge, creating the object already creates the file under its final name.
  EXPECT_TRUE(Exists("new.kap"));
  stopped.reset();
  EXPECT_FALSE(Exists("new.kap"));

  std::unique_ptr<CSynchroClientFile> file(CreateSynchroFile(PackRecord("new.kap")));
  Deliver(*file, "\x6C" + Text("1.0") + Text("") + Long(150) + Long(300));
  Deliver(*file, "\x64" + Long(0) + Long(0));
  // The whole record is compared, so this also shows that the first object, stopped before its
  // header, sent nothing.
  EXPECT_EQ(client.sent, (std::vector<std::string>{kHeaderTaken, kNoEntryLeft}));
  file.reset();
  EXPECT_TRUE(Exists("new.kap"));
  EXPECT_FALSE(Exists("new_temp.tmp"));
  std::unique_ptr<CSynchroClientFile> local(CreateLocalSynchroFile("new.kap"));
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->GetType(), 2);
}

TEST_F(PackSynchroTest, TheFullDigestAlsoCoversTheTimeRange) {
  // The two packs differ only in the end of their time range, 200 against 300, so the plain
  // digests must agree and the full ones must not.
  MakePack("one.kap", {{"a", "x"}, {"b", "y"}}, "1.0", 100, 200);
  MakePack("two.kap", {{"a", "x"}, {"b", "y"}}, "1.0", 100, 300);
  std::unique_ptr<CSynchroClientFile> one(CreateLocalSynchroFile("one.kap"));
  std::unique_ptr<CSynchroClientFile> two(CreateLocalSynchroFile("two.kap"));
  uint8_t a[16], b[16];
  one->GetMD5(a);
  two->GetMD5(b);
  EXPECT_EQ(std::memcmp(a, b, 16), 0);
  // The plain digest is the MD5 of the entries' 16-byte digests joined in list order, not of their
  // contents.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 16), Md5Of(Md5Of("x") + Md5Of("y")));
  one->GetFullMD5(a);
  two->GetFullMD5(b);
  EXPECT_NE(std::memcmp(a, b, 16), 0);
  // The full digest appends start and end to the same input before hashing.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 16), Md5Of(Md5Of("x") + Md5Of("y") + Long(100) + Long(200)));
}

TEST(TempPackName, CutsAtTheLastDotOfTheLastComponent) {
  EXPECT_EQ(TempPackName("data.kap"), "data_temp.tmp");
  EXPECT_EQ(TempPackName("a.b.kap"), "a.b_temp.tmp");
  // The dot in "dir.v2" belongs to a folder, so nothing is cut and the suffix goes on the end.
  EXPECT_EQ(TempPackName("dir.v2\\pack"), "dir.v2\\pack_temp.tmp");
  EXPECT_EQ(TempPackName("pack"), "pack_temp.tmp");
}

TEST(CreateSynchroFile, RefusesUnknownKindsAndNamesOutsideTheGame) {
  FileRecord record;
  record.name = "x.dat";
  // The kind is still the record's default here, so a record nobody filled in is refused as well.
  EXPECT_EQ(CreateSynchroFile(record), nullptr);
  record.kind = 3;
  EXPECT_EQ(CreateSynchroFile(record), nullptr);
  record.kind = 2;
  // Kind 2 is accepted elsewhere in these tests, so only the path leading out of the folder can
  // cause this refusal.
  record.name = "..\\outside.kap";
  EXPECT_EQ(CreateSynchroFile(record), nullptr);
}

}  // namespace
