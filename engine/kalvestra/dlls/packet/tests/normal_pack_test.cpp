// The normal pack's operations: adds, replace and remove, the space allocator, save, digests,
// a pack whose table cannot be read, a process killed in the middle of a save, and reads from
// two threads.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "block_buffer.h"
#include "pack_format_fixture.h"
#include "platform/clock.h"

namespace pack_test {
namespace {

int64_t FixedSeconds() { return 1650000000; }

// A method that reserves space, writes part of it and then fails.
class FailingCompress : public CNULLCompress {
 public:
  // The data is stored before the failure is reported, so the caller already holds a reservation
  // that it has to undo.
  bool WriteData(CPack& pack, const void* data, uint32_t size, FileInfo& entry) override {
    pack.WriteStoredData(data, size, &entry);
    return false;
  }
};

// Matches offset and size exactly: a block that has merged with a neighbour no longer counts as
// the smaller one.
bool HasBlock(const CNormalPack& pack, uint32_t offset, uint32_t size) {
  for (const BlockInfo& block : pack.GetFreeList()) {
    if (block.Offset == offset && block.Size == size) return true;
  }
  return false;
}

// The areas are half-open, so touching ones do not overlap: 76 to 80 against 80 to 84 gives false.
// The 64-bit parameters keep offset plus size from wrapping at 32 bits.
bool AreasOverlap(uint64_t a, uint64_t aSize, uint64_t b, uint64_t bSize) { return a < b + bSize && b < a + aSize; }

TEST_F(PackTest, AnExistingNameIsAddedOnlyWithReplace) {
  PackSpec spec;
  spec.entries = {Entry("a", "old")};
  auto pack = OpenBytes(BuildPack(spec).bytes);
  // A refused add must not mark the pack modified, or closing it would rewrite a pack that has not
  // changed.
  EXPECT_FALSE(pack->AddFileData("a", "new", 3, Method(1), 5, false));
  EXPECT_FALSE(pack->IsModified());
  EXPECT_EQ(Content(*pack, "a"), "old");
  EXPECT_TRUE(pack->AddFileData("a", "new", 3, Method(1), 5, true));
  EXPECT_EQ(Content(*pack, "a"), "new");
  EXPECT_EQ(pack->FindEntry("a")->WriteTime, 5u);
}

// The old bytes stay where the table on disk lists them until a save no longer does.
TEST_F(PackTest, AReplacedOrRemovedAreaIsReusedOnlyAfterTheNextSave) {
  PackSpec spec;
  // Data starts at 76, so "a" takes 76 to 80, "b" takes 80 to 84, and the table follows them. The
  // offsets checked below rest on this layout.
  spec.entries = {Entry("a", "AAAA"), Entry("b", "BBBB")};
  const BuiltPack built = BuildPack(spec);
  auto pack = OpenBytes(built.bytes);
  ASSERT_TRUE(pack->AddFileData("a", "aaaa", 4, Method(1), 1, true));
  ASSERT_TRUE(pack->RemoveFile("b"));
  EXPECT_NE(pack->FindEntry("a")->Offset, 76u);
  ASSERT_TRUE(pack->AddFileData("c", "CCCC", 4, Method(1), 1, false));
  EXPECT_GE(pack->FindEntry("c")->Offset, built.tableOffset + built.tableSize);
  // Released: the old table, a's and b's areas; none of them is free yet.
  EXPECT_EQ(pack->GetPendingList().size(), 3u);
  EXPECT_FALSE(HasBlock(*pack, 76, 4));

  ASSERT_TRUE(pack->Save());
  EXPECT_TRUE(pack->GetPendingList().empty());
  // a's and b's old areas and the old table, merged into one block.
  ASSERT_EQ(pack->GetFreeList().size(), 1u);
  EXPECT_TRUE(HasBlock(*pack, 76, 8 + built.tableSize));
  // Eight bytes fit into the merged block, so the entry starts at its front, over the former bytes
  // of "a" and "b". This is allowed now because the saved table no longer lists them.
  ASSERT_TRUE(pack->AddFileData("d", "DDDDDDDD", 8, Method(1), 1, false));
  EXPECT_EQ(pack->FindEntry("d")->Offset, 76u);
}

TEST_F(PackTest, AFailedWriteKeepsTheOldEntryAndGivesItsSpaceBack) {
  PackSpec spec;
  spec.entries = {Entry("a", "old content")};
  auto pack = OpenBytes(BuildPack(spec).bytes);
  const uint64_t dataEnd = pack->GetDataEnd();
  FailingCompress failing;
  EXPECT_FALSE(pack->AddFileData("a", "new content!", 12, &failing, 1, true));
  EXPECT_EQ(Content(*pack, "a"), "old content");
  // The 12 bytes were reserved at the data end. They go straight to the free list and not to the
  // pending list, since no table on disk has ever pointed at them.
  EXPECT_TRUE(HasBlock(*pack, static_cast<uint32_t>(dataEnd), 12));
  EXPECT_FALSE(pack->AddFileData("b", "x", 1, nullptr, 1, false));
  EXPECT_EQ(pack->FindEntry("b"), nullptr);
}

TEST_F(PackTest, FreedNeighboursMergeIntoOneBlock) {
  CNormalPack pack;
  pack.AddFreeBlock(100, 10, false);
  pack.AddFreeBlock(120, 10, false);
  // The middle block arrives last and touches both others, so one insertion has to join on both
  // sides: 100 to 110, 110 to 120 and 120 to 130 become 30 bytes at 100.
  pack.AddFreeBlock(110, 10, false);
  ASSERT_EQ(pack.GetFreeList().size(), 1u);
  EXPECT_TRUE(HasBlock(pack, 100, 30));
}

// The bytes of a pack created and never saved: tag, header with no table; its data end is 76.
std::string EmptyPackBytes() {
  return PackKindTag(1) + '\0' + ByteWriter().Text("NORMAL_PACK_TYPE").U32(101).U32(0).U32(0).U32(0).U32(0).bytes;
}

// The free list is ordered by size, smallest first, and among equal sizes the last inserted comes
// first. Cutting 15 bytes from the block of 20 at 100 leaves 5 bytes at 115, which move to the
// front of the list.
struct Allocation {
  uint32_t size;
  uint32_t offset;                   // expected
  std::vector<BlockInfo> remaining;  // the free list after it, in order
};

TEST_F(PackTest, AllocationTakesTheBestFitElseTheDataEnd) {
  for (const Allocation& a : {Allocation{10, 200, {{300, 10}, {100, 20}}},  // the last inserted of equal size
                              Allocation{20, 100, {{200, 10}, {300, 10}}},  // exact: the block goes
                              Allocation{15, 100, {{115, 5}, {200, 10}, {300, 10}}},
                              Allocation{21, 76, {{200, 10}, {300, 10}, {100, 20}}}}) {
    // A new pack for each row, because an allocation changes the free list. The blocks added here
    // lie above the data end of 76, so an offset of 76 can only mean that no block was large
    // enough.
    auto pack = OpenBytes(EmptyPackBytes());
    pack->AddFreeBlock(100, 20, false);
    pack->AddFreeBlock(300, 10, false);
    pack->AddFreeBlock(200, 10, false);
    BlockInfo area;
    ASSERT_TRUE(pack->AllocateSpace(a.size, area));
    EXPECT_EQ(area.Offset, a.offset) << a.size;
    EXPECT_EQ(area.Size, a.size);
    std::vector<std::pair<uint32_t, uint32_t>> remaining, expected;
    for (const BlockInfo& block : pack->GetFreeList()) remaining.emplace_back(block.Offset, block.Size);
    for (const BlockInfo& block : a.remaining) expected.emplace_back(block.Offset, block.Size);
    EXPECT_EQ(remaining, expected) << a.size;
    // Taking space is enough to mark the pack modified, even though no entry was added.
    EXPECT_TRUE(pack->IsModified());
  }
}

TEST_F(PackTest, APackOpenedAndClosedUnchangedIsNotWritten) {
  PackSpec spec;
  spec.entries = {Entry("a", "content", 3)};
  spec.freeBlocks = {{76 + 200, 10}};
  spec.minDataEnd = 400;
  const std::string path = Path("same.kap");
  const std::string bytes = BuildPack(spec).bytes;
  WriteFileBytes(path, bytes);
  {
    auto pack = OpenDisk(path);
    EXPECT_EQ(Content(*pack, "a"), "content");
    // Returns whether a digest had to be changed. With correct digests it must leave the pack
    // unmodified, or closing it would write.
    EXPECT_FALSE(pack->RefreshDigests());
    EXPECT_FALSE(pack->IsModified());
  }
  EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_F(PackTest, ASaveWritesTheTableIntoAFittingFreeBlockNeverOverTheOldTable) {
  PackSpec spec;
  spec.entries = {Entry("a", "content")};
  // The seven bytes of "content" end at 83, and a hole of 5000 bytes follows, up to 5083. Entry
  // "b" takes two bytes of the hole, so the new table can start at 85 at the earliest.
  spec.minDataEnd = 76 + 7 + 5000;
  spec.freeBlocks = {{76 + 7, 5000}};
  const BuiltPack built = BuildPack(spec);
  const std::string path = Path("fit.kap");
  WriteFileBytes(path, built.bytes);
  auto pack = OpenDisk(path);
  ASSERT_TRUE(pack->AddFileData("b", "bb", 2, Method(1), 1, false));
  ASSERT_TRUE(pack->Save());
  const PackInfo& info = pack->GetInfo();
  EXPECT_GE(info.mTableOffset, 76u + 7 + 2);
  EXPECT_LE(uint64_t{info.mTableOffset} + info.mTableSize, 76u + 7 + 5000);
  EXPECT_FALSE(AreasOverlap(info.mTableOffset, info.mTableSize, built.tableOffset, built.tableSize));
  // The pack is still open, so its writes must reach the file before the file is read separately.
  // The file then ends exactly at the data end.
  pack->Flush();
  EXPECT_EQ(ReadFileBytes(path).size(), pack->GetDataEnd());

  // Saved again with no room left but the old table's area: the table goes to the data end.
  const uint64_t end = pack->GetDataEnd();
  std::string big(5000, 'x');
  ASSERT_TRUE(pack->AddFileData("c", big.data(), 4000, Method(1), 1, false));
  // Copied by value before the second save, which gives the pack a new table position to compare
  // with this one.
  const PackInfo before = info;
  ASSERT_TRUE(pack->Save());
  EXPECT_FALSE(AreasOverlap(pack->GetInfo().mTableOffset, pack->GetInfo().mTableSize, before.mTableOffset,
                            before.mTableSize));
  EXPECT_GE(pack->GetDataEnd(), end);
}

TEST_F(PackTest, TimeRangeOfMinusOneIsNow) {
  platform::TestClock clock{nullptr, &FixedSeconds};
  platform::SetTestClock(&clock);
  auto pack = OpenBytes(EmptyPackBytes());
  pack->SetTimeRange(kTimeNow, kTimeNow);
  uint32_t start = 0, end = 0;
  pack->GetTimeRange(start, end);
  EXPECT_EQ(start, 1650000000u);
  EXPECT_EQ(end, 1650000000u);
  ASSERT_TRUE(pack->AddFileData("a", "x", 1, Method(1), kTimeNow, false));
  EXPECT_EQ(pack->FindEntry("a")->WriteTime, 1650000000u);
  // The clock was registered by address and is a local variable, so it is unregistered before the
  // test returns.
  platform::SetTestClock(nullptr);
}

TEST_F(PackTest, RefreshDigestsMendsAWrongDigestAndSavesIt) {
  PackSpec spec;
  spec.entries = {Entry("a", "aaa", 5), Entry("b", "bbb", 1)};
  // One flipped bit in the stored digest; the content itself stays intact, so the right digest can
  // be computed from it again.
  spec.entries[1].md5[0] ^= 1;
  const std::string path = Path("digest.kap");
  WriteFileBytes(path, BuildPack(spec).bytes);
  {
    auto pack = OpenDisk(path);
    EXPECT_TRUE(pack->RefreshDigests());
    EXPECT_TRUE(pack->IsModified());
  }
  // There was no explicit Save above. The mended digest is in the file because a modified pack is
  // saved when it is closed at the end of the block.
  auto pack = OpenDisk(path);
  EXPECT_EQ(std::memcmp(pack->FindEntry("b")->MD5, Md5Of("bbb").data(), 16), 0);
  EXPECT_FALSE(pack->RefreshDigests());
}

TEST_F(PackTest, AddFileReadsADiskFileButNeverThePackItself) {
  const std::string path = Path("self.kap");
  auto pack = CreateDisk(path);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(pack->AddFile(path.c_str(), "self", Method(1), false));
  // The same file under another spelling. Comparing the path strings alone would let this one
  // through, so the check must recognise the file however its path is written.
  EXPECT_FALSE(pack->AddFile((".\\" + path).c_str(), "self", Method(1), false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't add self!\nCan't add self!\n");
  EXPECT_FALSE(pack->AddFile(Path("missing.txt").c_str(), "missing", Method(1), false));

  WriteFileBytes(Path("loose.txt"), "loose file");
  ASSERT_TRUE(pack->AddFile(Path("loose.txt").c_str(), "data\\loose.txt", Method(3), false));
  EXPECT_EQ(Content(*pack, "data\\loose.txt"), "loose file");
  const int64_t mtime = GetFileTimeViaEngine(Path("loose.txt").c_str());
  EXPECT_EQ(pack->FindEntry("data\\loose.txt")->WriteTime, static_cast<uint32_t>(mtime));
}

TEST_F(PackTest, RemovingAnEmptyEntryIsSaved) {
  PackSpec spec;
  spec.entries = {Entry("empty", ""), Entry("full", "x")};
  const std::string path = Path("empty.kap");
  WriteFileBytes(path, BuildPack(spec).bytes);
  {
    auto pack = OpenDisk(path);
    // An empty entry has no content bytes to release, so the removal itself has to mark the pack
    // modified. Otherwise closing would skip the save and the entry would be back after reopening.
    ASSERT_TRUE(pack->RemoveFile("empty"));
    EXPECT_TRUE(pack->IsModified());
    EXPECT_FALSE(pack->RemoveFile("empty"));
  }
  auto pack = OpenDisk(path);
  EXPECT_EQ(pack->FindEntry("empty"), nullptr);
  EXPECT_EQ(Content(*pack, "full"), "x");
}

// Its next save would write a table without any of its entries.
TEST_F(PackTest, APackWhoseTableCannotBeReadRefusesChangesAndIsNotWritten) {
  PackSpec spec;
  spec.entries = {Entry("a", "content")};
  BuiltPack built = BuildPack(spec);
  built.bytes[built.tableOffset + 8 + 20] ^= 0x55;  // inside the encoded table
  const std::string path = Path("broken.kap");
  WriteFileBytes(path, built.bytes);
  {
    bool opened = true;
    // The open fails, yet a pack object comes back, and the calls below must cope with that state.
    auto pack = OpenDisk(path, &opened);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(pack->AddFileData("b", "b", 1, Method(1), 1, false));
    EXPECT_FALSE(pack->RemoveFile("a"));
    // These two calls have no result to check here, so their refusal shows in the modified flag,
    // which has to stay false.
    pack->SetContentVersions("x", "y");
    pack->SetTimeRange(1, 2);
    EXPECT_FALSE(pack->IsModified());
  }
  EXPECT_EQ(ReadFileBytes(path), built.bytes);
}

TEST_F(PackTest, TheWriteWindowTakesPiecesOnlyInsideItsReservation) {
  auto pack = OpenBytes(EmptyPackBytes());
  FileInfo entry;
  EXPECT_EQ(pack->WriteStoredPiece("abcd", 4), 0);  // no window open
  ASSERT_TRUE(pack->BeginWriteStored(6, &entry));
  EXPECT_EQ(entry.Offset, 76u);
  EXPECT_EQ(entry.SizeInPack, 6u);
  EXPECT_EQ(pack->WriteStoredPiece("abcd", 4), 4);
  // Four bytes are used and two remain, so the piece is refused whole and not cut short. The write
  // position does not move, which is why "ef" lands right behind "abcd" and the area reads
  // "abcdef".
  EXPECT_EQ(pack->WriteStoredPiece("efgh", 4), 0);  // would run past the area
  EXPECT_EQ(pack->WriteStoredPiece("ef", 2), 2);
  pack->EndWriteStored();
  EXPECT_EQ(pack->WriteStoredPiece("gh", 2), 0);
  std::string stored(6, '\0');
  EXPECT_TRUE(pack->ReadStoredBytes(stored.data(), &entry));
  EXPECT_EQ(stored, "abcdef");
}

// A memory stream whose writes fail while failing is set.
class FailingStream : public CMemoryPackFile {
 public:
  // Returns zero bytes written and leaves the memory untouched, so what the stream holds
  // afterwards is exactly what was there before the failure.
  int32_t Write(const void* buffer, int32_t size) override {
    return failing ? 0 : CMemoryPackFile::Write(buffer, size);
  }
  bool failing = false;
};

TEST_F(PackTest, AFailedSaveLeavesTheHeaderOnTheOldTableAndCanBeRetried) {
  PackSpec spec;
  spec.entries = {Entry("a", "old a")};
  const BuiltPack built = BuildPack(spec);
  auto* stream = new FailingStream;
  stream->Create("failing.kap");
  stream->Write(built.bytes.data(), static_cast<int32_t>(built.bytes.size()));
  // The header's 40 bytes start at 36. The stream is placed there before the pack is attached and
  // opened.
  stream->Seek(36, 0);
  CNormalPack pack;
  pack.AttachFile(stream, &methods);
  ASSERT_TRUE(pack.Open());
  ASSERT_TRUE(pack.AddFileData("b", "new b", 5, Method(1), 1, false));
  // Switched on after the add, so the data of "b" is already stored and the failure hits the
  // writes of the save alone.
  stream->failing = true;
  EXPECT_FALSE(pack.Save());
  EXPECT_TRUE(pack.IsModified());
  // The header on disk and the table offset in memory must both still name the old table. The
  // modified flag stays set so that a second Save does the work again.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Data()) + 36, 40), built.bytes.substr(36, 40));
  EXPECT_EQ(pack.GetInfo().mTableOffset, built.tableOffset);
  // The old table's area is still held back for the retry.
  EXPECT_FALSE(HasBlock(pack, built.tableOffset, built.tableSize));

  stream->failing = false;
  ASSERT_TRUE(pack.Save());
  const std::string saved(reinterpret_cast<const char*>(stream->Data()), static_cast<size_t>(stream->GetSize()));
  auto reopened = OpenBytes(saved);
  EXPECT_EQ(Content(*reopened, "a"), "old a");
  EXPECT_EQ(Content(*reopened, "b"), "new b");
}

// Every method and every add operation, written by the pack and read back after a reopen.
TEST_F(PackTest, EveryMethodAndAddOperationRoundTrips) {
  const std::string path = Path("round.kap");
  std::string content;
  // The 12-character text repeats, but its letters shift by one every 5000 bytes, from 0 up to 13.
  // It stays compressible without being one plain repetition, and from byte 40000 on 'x' + 8 = 128
  // leaves the ASCII range.
  for (int i = 0; i < 70000; ++i) content += static_cast<char>("packed text "[i % 12] + (i / 5000));
  {
    auto source = OpenBytes(EmptyPackBytes());
    ASSERT_TRUE(source->AddFileData("src", content.data(), static_cast<uint32_t>(content.size()), Method(2), 7, false));
    auto pack = CreateDisk(path);
    for (int method = 1; method <= 7; ++method) {
      const std::string m = std::to_string(method);
      ASSERT_TRUE(pack->AddFileData("data\\" + m, content.data(), static_cast<uint32_t>(content.size()),
                                    Method(method), 99, false));
      CBlockBuffer blocks;
      ASSERT_TRUE(blocks.Append(content.data(), content.size()));
      ASSERT_TRUE(pack->AddFileBlocks("blocks\\" + m, blocks, Method(method), 98, false));
      // The add uses up the buffer, so a new one is filled for each method.
      EXPECT_EQ(blocks.UnreadSize(), 0u);
      std::unique_ptr<CUnpackFile> view(source->ReadFileByName("src"));
      ASSERT_NE(view, nullptr);
      ASSERT_TRUE(pack->AddFileStream("stream\\" + m, *view, Method(method), false));
      ASSERT_TRUE(pack->AddFileData("empty\\" + m, "", 0, Method(method), 97, false));
    }
  }
  auto pack = OpenDisk(path);
  // Seven methods times four add operations: data, blocks, stream and empty.
  ASSERT_EQ(pack->GetFileList().size(), 28u);
  const auto md5 = Md5Of(content);
  for (FileInfo* entry : pack->GetFileList()) {
    const bool empty = entry->Name.rfind("empty", 0) == 0;
    EXPECT_EQ(Content(*pack, entry->Name), empty ? std::string() : content) << entry->Name;
    EXPECT_EQ(std::memcmp(entry->MD5, (empty ? Md5Of("") : md5).data(), 16), 0) << entry->Name;
    // AddFileStream is given no time, so its entries carry 0. The others are told apart by the
    // first letter of the name: 99 for data, 98 for blocks and 97 for empty.
    EXPECT_EQ(entry->WriteTime, entry->Name.rfind("stream", 0) == 0 ? 0u : entry->Name[0] == 'd' ? 99u : entry->Name[0] == 'b' ? 98u : 97u);
  }
}

TEST_F(PackTest, TwoThreadsReadTwoEntriesAtOnce) {
  std::string first(50000, 'a'), second(60000, 'b');
  // Index bytes are scattered through the filler, and the two contents differ in length and
  // pattern, so bytes read from the wrong place or for the other thread's entry show up as a
  // mismatch.
  for (size_t i = 0; i < first.size(); i += 7) first[i] = static_cast<char>(i);
  for (size_t i = 0; i < second.size(); i += 5) second[i] = static_cast<char>(i >> 3);
  const std::string path = Path("threads.kap");
  {
    auto pack = CreateDisk(path);
    for (int method : {1, 3, 4}) {
      const std::string m = std::to_string(method);
      ASSERT_TRUE(pack->AddFileData("first" + m, first.data(), static_cast<uint32_t>(first.size()), Method(method), 1, false));
      ASSERT_TRUE(pack->AddFileData("second" + m, second.data(), static_cast<uint32_t>(second.size()), Method(method), 1, false));
    }
  }
  auto pack = OpenDisk(path, nullptr, "rb");
  std::atomic<int> wrong{0};
  auto reader = [&](const std::string& name, const std::string& expected) {
    // ReadEntryDataByName writes through a bare pointer, so the buffer has its full size
    // beforehand. Each thread has its own buffer; the pack and the atomic counter are shared.
    std::string direct(expected.size(), '\0');
    for (int round = 0; round < 60; ++round) {
      for (const char* m : {"1", "3", "4"}) {
        if (Content(*pack, name + m) != expected) ++wrong;
        if (!pack->ReadEntryDataByName(name + m, direct.data()) || direct != expected) ++wrong;
      }
    }
  };
  std::thread one(reader, "first", first);
  std::thread two(reader, "second", second);
  one.join();
  two.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A stream that dies on its n-th write: it writes the first half of that write, flushes what the
// process wrote so far to the file, and kills the process.
class DyingStream : public CAnsiPackFile {
 public:
  explicit DyingStream(int dieAt) : m_left(dieAt) {}
  int32_t Write(const void* buffer, int32_t size) override {
    // Counts down, so 1 dies on the first write. SIGKILL runs no destructors and flushes no
    // buffers, which is why the half write is flushed first and why closing the pack cannot repair
    // anything afterwards.
    if (--m_left == 0) {
      CAnsiPackFile::Write(buffer, size / 2);
      Flush();
      kill(getpid(), SIGKILL);
    }
    return CAnsiPackFile::Write(buffer, size);
  }

 private:
  int m_left;
};

using PackState = std::map<std::string, std::string>;

// Compares names and contents and not the layout, because a save may place data and table
// anywhere.
PackState StateOf(CNormalPack& pack) {
  PackState state;
  for (FileInfo* entry : pack.GetFileList()) state[entry->Name] = Content(pack, entry->Name);
  return state;
}

// Kills a child process at every write of two rounds of changes and saves, then reopens the
// pack: it always holds exactly the contents of one of the three saved states.
TEST_F(PackTest, AProcessKilledAtAnyWriteOfASaveLeavesTheOldOrTheNewContents) {
  const std::string path = Path("killed.kap");
  std::string big(3000, 'B');
  // The first save drops the long-named entries, so its table fits into the old table's area.
  PackState state0 = {{"a", "old a"}, {"b", "old b"}, {"c", big}};
  // Twenty names, from 'f' to 'y', each 200 characters long. They enlarge the old table and cannot
  // collide with the short names.
  for (char n = 'f'; n < 'z'; ++n) state0[std::string(200, n)] = std::string(1, n);
  PackState state1 = state0;
  state1["a"] = std::string(900, 'n');
  state1.erase("b");
  for (char n = 'f'; n < 'z'; ++n) state1.erase(std::string(200, n));
  state1["d"] = "new d";
  PackState state2 = state1;
  state2["c"] = "short c";
  state2["e"] = std::string(2000, 'e');
  state2.erase("d");
  std::string original;
  {
    auto pack = CreateDisk(path);
    Fill(*pack, {state0.begin(), state0.end()}, 3);
  }
  original = ReadFileBytes(path);

  bool finished = false;
  int kills = 0;
  for (int dieAt = 1; !finished && dieAt < 200; ++dieAt) {
    // Every round starts from the same bytes, so the writes of the child come in the same order
    // and dieAt picks one of them.
    WriteFileBytes(path, original);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit or the kill, so it never returns into the test runner.
    // The codes 2 to 5 tell which step failed.
    if (child == 0) {
      auto* stream = new DyingStream(dieAt);
      if (!stream->OpenFile(path.c_str(), "rb+")) _exit(2);
      stream->Seek(36, 0);
      CNormalPack pack;
      pack.AttachFile(stream, &methods);
      if (!pack.Open()) _exit(3);
      const std::string a(900, 'n');
      pack.AddFileData("a", a.data(), 900, Method(3), 1, true);
      pack.RemoveFile("b");
      for (char n = 'f'; n < 'z'; ++n) pack.RemoveFile(std::string(200, n));
      pack.AddFileData("d", "new d", 5, Method(1), 1, false);
      if (!pack.Save()) _exit(4);
      // The second round may reuse areas that the first save released. A kill here must still
      // leave the first round's contents readable.
      pack.AddFileData("c", "short c", 7, Method(5), 1, true);
      const std::string e(2000, 'e');
      pack.AddFileData("e", e.data(), 2000, Method(1), 1, false);
      pack.RemoveFile("d");
      if (!pack.Save()) _exit(5);
      // Destructors are skipped, so nothing is written on closing. The final contents must have
      // reached the file through Save itself.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A normal exit means dieAt is larger than the number of writes: every write has had its kill
    // and the loop ends. The limit of 200 stops a run that never gets there.
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << dieAt;
      finished = true;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << dieAt;
      ++kills;
    }
    bool opened = false;
    auto pack = OpenDisk(path, &opened);
    ASSERT_TRUE(opened) << dieAt;
    const PackState state = StateOf(*pack);
    EXPECT_TRUE(state == state0 || state == state1 || state == state2) << "killed at write " << dieAt;
    if (finished) {
      EXPECT_EQ(state, state2);
    }
  }
  EXPECT_TRUE(finished);
  // Entry data, two tables, two headers, at least one end byte.
  EXPECT_GE(kills, 8);
}

}  // namespace
}  // namespace pack_test
