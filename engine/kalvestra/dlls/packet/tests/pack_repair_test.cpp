// The repair of version-101 tables: a table of cases on the table in memory, and a broken pack
// built by hand that opens repaired without being written.
#include "pack_repair.h"

#include "pack_format_fixture.h"

namespace pack_test {
namespace {

// A plain aggregate, so the cases can write an area as {offset, size}. It has no comparison of its
// own, which is why the test turns areas into pairs.
struct Area32 {
  uint32_t offset;
  uint32_t size;
};

// The fields up to dataEnd are the input and those from kept on are the expected result. The cases
// fill them by position, so a field added or moved here changes the meaning of each case.
struct RepairCase {
  const char* what;
  // Entries that overlap are all dropped and their union is freed: a at [100, 200) and b at [150,
  // 250) leave one free block {100, 150}. Areas that only touch are no overlap.
  std::vector<std::pair<std::string, Area32>> entries;
  // A free block over an entry counts as an overlap too: the entry at [300, 400) inside the block
  // [200, 600) is dropped, and {200, 400} stays free.
  std::vector<Area32> freeBlocks;  // in list order
  // The table's own area never becomes free. An entry at [450, 550) over a table at [500, 600) is
  // dropped, and just {450, 50} is freed.
  Area32 table;
  // Wider than the offsets, as the end of an area may need more than 32 bits: 0xFFFFFF00 + 0x200
  // is 0x100000100, which lies past the data end, while a wrapped sum of 0x100 would seem to lie
  // inside.
  uint64_t dataEnd;
  // Empty entries overlap nothing and stay, even at the offset of a real entry or inside its area.
  std::vector<std::string> kept;   // names left, in name order
  // Sorted by size, smallest first, then by offset where sizes are equal: {1100, 900} comes before
  // {76, 924}, and {300, 50} before {400, 50}.
  std::vector<Area32> freeAfter;   // the free list after, in order
  // Differs from dataEnd when the table reaches beyond it: a table at [900, 1100) moves an end of
  // 1000 to 1100.
  uint64_t dataEndAfter;
};

class PackRepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(PackRepairTest, Repairs) {
  const RepairCase& c = GetParam();
  CPackEntries entries;
  for (const auto& [name, area] : c.entries) {
    FileInfo info;
    info.Name = name;
    info.Offset = area.offset;
    info.SizeInPack = area.size;
    // A refused insert would quietly turn the case into a different one, so it ends the test.
    ASSERT_NE(entries.Insert(std::move(info)), nullptr);
  }
  std::list<BlockInfo> freeList;
  for (const Area32& block : c.freeBlocks) freeList.push_back({block.offset, block.size});
  // The repair changes the entries, the free list and the data end in place through the table, so
  // it gets local copies and the const case stays intact for the comparisons.
  uint64_t dataEnd = c.dataEnd;
  // 76 is where the data area begins. Free space below it is cut away: a block at [20, 80) comes
  // out as {76, 4}.
  PackRepairTable table{entries, freeList, dataEnd, 76, c.table.offset, c.table.size};
  // True is expected for the consistent table as well, so the result does not tell whether
  // anything was repaired.
  EXPECT_TRUE(RepairPackTable(table));

  std::vector<std::string> kept;
  for (const FileInfo* info : entries) kept.push_back(info->Name);
  EXPECT_EQ(kept, c.kept);
  std::vector<std::pair<uint32_t, uint32_t>> freeAfter, expected;
  for (const BlockInfo& block : freeList) freeAfter.emplace_back(block.Offset, block.Size);
  for (const Area32& block : c.freeAfter) expected.emplace_back(block.offset, block.size);
  EXPECT_EQ(freeAfter, expected);
  EXPECT_EQ(dataEnd, c.dataEndAfter);
}

// Areas are {offset, size}; the table lies at [500, 600) unless a case says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackRepairTest,
    ::testing::Values(
        RepairCase{"consistent table kept, equal free sizes by offset",
                   {{"a", {100, 100}}, {"b", {200, 100}}},
                   {{400, 50}, {300, 50}},
                   {500, 100},
                   1000,
                   {"a", "b"},
                   {{300, 50}, {400, 50}},
                   1000},
        RepairCase{"overlapping entries both dropped",
                   {{"a", {100, 100}}, {"b", {150, 100}}},
                   {},
                   {500, 100},
                   1000,
                   {},
                   {{100, 150}},
                   1000},
        RepairCase{"touching entries stay", {{"a", {100, 100}}, {"b", {200, 100}}}, {}, {500, 100}, 1000, {"a", "b"}, {}, 1000},
        RepairCase{"free blocks cut to the data end",
                   {},
                   {{500, 400}, {700, 50}},
                   {100, 100},
                   700,
                   {},
                   {{500, 200}},
                   700},
        RepairCase{"the table is cut out of a free block around it, which keeps to the data area",
                   {},
                   {{0, 2000}},
                   {1000, 100},
                   2000,
                   {},
                   {{1100, 900}, {76, 924}},
                   2000},
        RepairCase{"an entry inside a free block is dropped and absorbed",
                   {{"a", {300, 100}}},
                   {{200, 400}},
                   {700, 100},
                   1000,
                   {},
                   {{200, 400}},
                   1000},
        RepairCase{"a table past a truncated file moves the data end", {{"a", {100, 10}}}, {}, {900, 200}, 1000, {"a"}, {}, 1100},
        RepairCase{"an empty entry at a real entry's offset overlaps nothing",
                   {{"empty", {100, 0}}, {"inside", {150, 0}}, {"real", {100, 100}}},
                   {},
                   {500, 100},
                   1000,
                   {"empty", "inside", "real"},
                   {},
                   1000},
        RepairCase{"entries and free space outside the data area are given up",
                   {{"below", {10, 40}}, {"past", {950, 100}}, {"ok", {100, 10}}},
                   {{20, 60}, {1200, 10}},
                   {500, 100},
                   1000,
                   {"ok"},
                   {{76, 4}, {950, 50}},
                   1000},
        RepairCase{"an area whose end wraps 32 bits lies past the data end",
                   {{"wraps", {0xFFFFFF00u, 0x200}}, {"ok", {100, 10}}},
                   {{0xFFFFFFF0u, 0x20}},
                   {500, 100},
                   1000,
                   {"ok"},
                   {},
                   1000},
        RepairCase{"an entry over the table is dropped, its area minus the table freed",
                   {{"a", {450, 100}}},
                   {},
                   {500, 100},
                   1000,
                   {},
                   {{450, 50}},
                   1000},
        RepairCase{"overlaps among entries and free space end in unions",
                   {{"a", {100, 100}}, {"b", {150, 10}}, {"c", {300, 100}}, {"d", {700, 10}}},
                   {{350, 10}},
                   {500, 100},
                   1000,
                   {"d"},
                   {{100, 100}, {300, 100}},
                   1000}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name. Two descriptions
      // that differ in punctuation alone would get the same name, and names must be unique. The
      // cast is needed because isalnum is undefined for negative values.
      std::string name = info.param.what;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// A table as large as real packs get, its names in another order than its areas; the overlaps
// are found all the same, and ties of start keep the entries before the free blocks.
TEST(PackRepairLargeTest, FindsTheOverlapsOfAManyThousandEntryTable) {
  CPackEntries entries;
  constexpr uint32_t kCount = 20000;
  for (uint32_t i = 0; i < kCount; ++i) {
    FileInfo info;
    // 7919 shares no factor with 20000, so each number from 0 to 19999 comes up exactly once and
    // no insert meets a duplicate name. The largest product, about 158 million, fits 32 bits.
    info.Name = "entry" + std::to_string((i * 7919) % kCount);  // a permutation of the areas
    // The areas touch without gaps: entry i fills [100 + 10i, 110 + 10i), so a repair that took
    // touching for overlapping would drop them all.
    info.Offset = 100 + 10 * i;
    info.SizeInPack = 10;
    ASSERT_NE(entries.Insert(std::move(info)), nullptr);
  }
  // One entry reaching into its neighbour, and one free block over an entry.
  entries.Find("entry" + std::to_string((500 * 7919) % kCount))->SizeInPack = 15;
  // The block [90100, 90105) starts exactly where the entry of i = 9000 starts, which makes the
  // tie. The enlarged entry of i = 500 now covers [5100, 5115) and reaches into its neighbour at
  // 5110.
  std::list<BlockInfo> freeList = {{100 + 10 * 9000, 5}};
  uint64_t dataEnd = 100 + 10 * kCount + 1000;
  PackRepairTable table{entries, freeList, dataEnd, 76, 100 + 10 * kCount, 100};
  ASSERT_TRUE(RepairPackTable(table));
  // Three entries go: those of i = 500, 501 and 9000.
  EXPECT_EQ(entries.size(), kCount - 3);
  std::vector<std::pair<uint32_t, uint32_t>> freeAfter;
  for (const BlockInfo& block : freeList) freeAfter.emplace_back(block.Offset, block.Size);
  // The unions are [90100, 90110) and [5100, 5120). The smaller one comes first, although its
  // offset is higher.
  EXPECT_EQ(freeAfter, (std::vector<std::pair<uint32_t, uint32_t>>{{100 + 10 * 9000, 10}, {100 + 10 * 500, 20}}));
}

TEST(PackOverlapTest, MarksEveryIntervalThatStartsBeforeAnEarlierOneEnds) {
  // Given out of order on purpose. [100, 110) starts just where [0, 100) ends and therefore
  // overlaps nothing.
  std::vector<PackInterval> intervals = {{false, 50, 60, nullptr}, {false, 0, 100, nullptr},
                                         {false, 100, 110, nullptr}, {false, 200, 300, nullptr},
                                         {false, 250, 260, nullptr}};
  // The call also changes its argument: the overlapping intervals move to the result, ordered by
  // start, and the rest remain in intervals.
  const std::vector<PackInterval> overlapping = TakeOverlaps(intervals);
  ASSERT_EQ(overlapping.size(), 4u);
  EXPECT_EQ(overlapping[0].start, 0u);
  EXPECT_EQ(overlapping[1].start, 50u);
  EXPECT_EQ(overlapping[2].start, 200u);
  EXPECT_EQ(overlapping[3].start, 250u);
  ASSERT_EQ(intervals.size(), 1u);
  EXPECT_EQ(intervals[0].start, 100u);
}

// A pack whose writer died leaves overlapping records; reading repairs them in memory only.
TEST_F(PackTest, AnOpenRepairsTheTableWithoutWritingIt) {
  PackSpec spec;
  spec.entries = {Entry("a", "0123456789"), Entry("b", "bbbbbbbbbb"), Entry("c", "cccc")};
  // a fills [76, 86) and b now fills [80, 90), so both have to go, while c and d must survive.
  spec.entries[1].offset = 80;  // over a's last six bytes
  spec.entries.push_back(Entry("d", "dd"));
  const std::string path = Path("repair.kap");
  const std::string bytes = BuildPack(spec).bytes;
  WriteFileBytes(path, bytes);
  {
    bool opened = false;
    auto pack = OpenDisk(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(pack->FindEntry("a"), nullptr);
    EXPECT_EQ(pack->FindEntry("b"), nullptr);
    EXPECT_EQ(Content(*pack, "c"), "cccc");
    EXPECT_EQ(Content(*pack, "d"), "dd");
    // Dropping two entries in memory does not mark the pack as changed, so nothing asks for the
    // table to be saved.
    EXPECT_FALSE(pack->IsModified());
  }
  // Compared after the inner scope has ended, so a write made while the pack closes would show as
  // well.
  EXPECT_EQ(ReadFileBytes(path), bytes);
}

}  // namespace
}  // namespace pack_test
