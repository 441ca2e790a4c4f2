/*
 * Checks how an update's files are measured, written and put in place. A record (kind, size, name,
 * MD5 digest) describes a file, both as found on disk and as listed by the server. Deliver hands
 * one piece of a message to a file object; Download runs a whole transfer through the
 * temporary-file object in the order SetRecord, Clear, OnData for each piece, OnEnd. The tests
 * then compare what is left on the disk of a scratch folder with the listed record.
 */
#include "ansi_synchro_client_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_compress.h"
#include "ka_md5.h"
#include "ka_mem_packet.h"
#include "platform/system_info.h"
#include "shared/pack_stream.h"
#include "tests/ka_scratch_folder.h"

namespace {

using ka_base::KaMemPacket;

// The digest is computed from content, but size is stored as given and may disagree with it. The
// equality test relies on this.
FileRecord Record(int32_t kind, int32_t size, const std::string& name, const std::string& content) {
  FileRecord record;
  record.valid = 1;
  record.kind = kind;
  record.size = size;
  record.name = name;
  ka_base::KaMD5 md5;
  md5.Update(content.data(), content.size());
  md5.Final();
  md5.GetDigest(record.digest);
  return record;
}

TEST(FileRecord, EqualByKindNameAndDigestOnly) {
  // Sizes 10 and 99 still compare equal, so a size difference has to be checked separately
  // wherever it matters.
  const FileRecord a = Record(1, 10, "data\\a.dat", "x");
  EXPECT_TRUE(a == Record(1, 99, "data\\a.dat", "x"));
  EXPECT_FALSE(a == Record(1, 10, "data\\A.dat", "x"));
  EXPECT_FALSE(a == Record(2, 10, "data\\a.dat", "x"));
  EXPECT_FALSE(a == Record(1, 10, "data\\a.dat", "y"));
  // An empty name or a kind of 0 makes a record unequal even to an identical one.
  EXPECT_FALSE(Record(1, 10, "", "x") == Record(1, 10, "", "x"));
  EXPECT_FALSE(Record(0, 10, "a", "x") == Record(0, 10, "a", "x"));
  const FileRecord fresh;
  EXPECT_EQ(fresh.valid, 0);
  EXPECT_EQ(fresh.digest[0], 0xd4);  // the digest of the empty text
}

// A running base over the disk of a scratch folder: the objects read through its file system.
class SynchroFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ka_base::kaBaseInit("+[script]\n", nullptr, 0)); }
  void TearDown() override { ka_base::kaBaseRelease(); }

  // The temporary stream closes at the end of its statement, so the bytes are on disk before chmod
  // runs. That order lets a test leave a file read-only (0444) with contents in it.
  static void WriteFile(const char* name, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(name, std::ios::binary) << bytes;
    chmod(name, mode);
  }
  static std::string ReadFile(const char* name) { return ka_base::KaScratchFolder::Read(name); }
  static bool Exists(const char* name) {
    struct stat status;
    return stat(name, &status) == 0;
  }
  static mode_t Mode(const char* name) {
    struct stat status;
    stat(name, &status);
    return status.st_mode & 0777;
  }

  // Message 102 with one binary piece, as the update server sends it.
  static void Deliver(CSynchroClientFile& file, const std::string& piece) {
    // The packet and its reader live only for this call, so OnData has to take the bytes before it
    // returns.
    KaMemPacket packet;
    packet.BeginWrite();
    packet.WriteBinary(piece.data(), static_cast<int32_t>(piece.size()));
    KaMemPacket incoming(packet);
    incoming.BeginRead();
    CNetPack reader(&incoming);
    file.OnData(reader, nullptr);
  }

  // Downloads content as the server would send it: zlib-compressed, in pieces of 1000 bytes.
  static void Download(const std::string& name, const std::string& content, const FileRecord& listed, bool end = true,
                       int32_t announced = -1) {
    // packedSize goes in as the room of the buffer and comes back as the length of the stream. The
    // loop below must use it and not packed.size(), which is only the upper bound.
    std::vector<uint8_t> packed(ka_base::kaCompressZlibBound(static_cast<uint32_t>(content.size())));
    uint32_t packedSize = static_cast<uint32_t>(packed.size());
    ASSERT_TRUE(ka_base::kaCompressZlib(content.data(), static_cast<uint32_t>(content.size()), packed.data(), &packedSize));
    // The object is destroyed when Download returns, so the callers see the disk as it is after
    // its destructor. With end false, OnEnd is never called, as when a transfer breaks off.
    auto file = std::make_unique<CTempAnsiSynchroClientFile>(name);
    file->SetRecord(listed);
    file->Clear();
    for (uint32_t at = 0; at < packedSize; at += 1000) {
      // The last piece carries the remainder: a stream of 2,500 bytes goes out as 1000, 1000 and
      // 500.
      Deliver(*file, std::string(reinterpret_cast<char*>(packed.data()) + at, std::min<uint32_t>(1000, packedSize - at)));
    }
    // OnEnd is given the unpacked size, not the length of the stream. A negative announced stands
    // for the true size.
    if (end) file->OnEnd(announced >= 0 ? announced : static_cast<int32_t>(content.size()));
  }

  // Built with the fixture and destroyed after TearDown, so the folder exists for as long as the
  // base runs.
  ka_base::KaScratchFolder folder;
};

TEST_F(SynchroFileTest, MeasuresAFileOrItsAbsence) {
  WriteFile("a.dat", "abc");
  CAnsiSynchroClientFile present("a.dat");
  EXPECT_TRUE(present.GetRecord() == Record(1, 3, "a.dat", "abc"));
  // Checked on its own because the comparison above ignores size.
  EXPECT_EQ(present.GetRecord().size, 3);
  CAnsiSynchroClientFile missing("none.dat");
  EXPECT_EQ(missing.GetRecord().size, 0);
  // A missing file measures like a fresh record: size 0 and the digest of the empty text.
  EXPECT_EQ(std::memcmp(missing.GetRecord().digest, FileRecord().digest, 16), 0);
}

TEST_F(SynchroFileTest, PiecesAppendAndClearTruncates) {
  // The file starts read-only, and Clear must empty it all the same.
  WriteFile("b.dat", "old contents", 0444);
  CAnsiSynchroClientFile file("b.dat");
  file.Clear();
  file.Close();
  EXPECT_EQ(ReadFile("b.dat"), "");
  Deliver(file, "one,");
  // The second piece must land behind the first, and both go into a file that was closed after
  // Clear.
  Deliver(file, "two");
  file.Close();
  EXPECT_EQ(ReadFile("b.dat"), "one,two");
  EXPECT_FALSE(file.HasFailed());
  CAnsiSynchroClientFile absent("sub\\new.dat");
  absent.Clear();
  // Clear creates nothing for a missing file. The first piece makes both the file and its folder,
  // with the backslash of the name taken as a folder separator.
  EXPECT_FALSE(Exists("sub/new.dat"));
  Deliver(absent, "made");
  absent.Close();
  EXPECT_EQ(ReadFile("sub/new.dat"), "made");
}

TEST_F(SynchroFileTest, ADownloadReplacesTheTargetOnlyWhenItChecksOut) {
  std::string content;
  for (int i = 0; i < 5000; ++i) content += std::to_string(i * 7919) + ",";
  WriteFile("c.dat", "old", 0640);
  Download("c.dat", content, Record(1, static_cast<int32_t>(content.size()), "c.dat", content));
  EXPECT_EQ(ReadFile("c.dat"), content);
  // The new contents take over the permissions of the file they replace.
  EXPECT_EQ(Mode("c.dat"), 0640u);
  EXPECT_FALSE(Exists(CTempAnsiSynchroClientFile::kTempName));

  struct Refused {
    const char* why;
    FileRecord listed;
    bool end;
    int32_t announced;
  };
  // The listed size is right in each case, so a refusal comes from the digest, from an announced
  // size of 2 or 4 against 3 real bytes, or from the missing OnEnd.
  const Refused cases[] = {
      {"wrong digest", Record(1, 3, "c.dat", "other"), true, -1},
      {"announced size too small", Record(1, 3, "c.dat", "new"), true, 2},
      {"announced size too large", Record(1, 3, "c.dat", "new"), true, 4},
      {"stopped before the end", Record(1, 3, "c.dat", "new"), false, -1},
  };
  for (const Refused& c : cases) {
    Download("c.dat", "new", c.listed, c.end, c.announced);
    // The contents of the successful download above must survive each refused one.
    EXPECT_EQ(ReadFile("c.dat"), content) << c.why;
    EXPECT_FALSE(Exists("c.dat.~new")) << c.why;
  }
}

TEST_F(SynchroFileTest, ANameLeavingTheGameFolderIsNeverWritten) {
  // Size and digest match here, so only the path can be the reason for the refusal.
  Download("..\\escaped.dat", "x", Record(1, 1, "..\\escaped.dat", "x"));
  EXPECT_FALSE(Exists("../escaped.dat"));
  EXPECT_FALSE(Exists(CTempAnsiSynchroClientFile::kTempName));
}

TEST_F(SynchroFileTest, TheLauncherArrivesAsGameNewTmpWhenItIsAProgram) {
  WriteFile("game.exe", "running launcher", 0755);
  // The record matches these 13 bytes, so the refusal rests on the contents not being a program.
  Download("game.exe", "not a program", Record(1, 13, "game.exe", "not a program"));
  EXPECT_FALSE(Exists("game_new.tmp"));
  // The test's own executable serves as a real program.
  const std::string program = ReadFile(platform::ExecutablePath().c_str());
  Download("game.exe", program, Record(1, static_cast<int32_t>(program.size()), "game.exe", program));
  EXPECT_EQ(ReadFile("game_new.tmp"), program);
  EXPECT_EQ(Mode("game_new.tmp") & 0111, 0111u);
  // The new launcher waits beside the running one, which must stay untouched.
  EXPECT_EQ(ReadFile("game.exe"), "running launcher");
}

}  // namespace
