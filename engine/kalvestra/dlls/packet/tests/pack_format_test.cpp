// The ".kap" bytes: packs built here by hand are read, and what the writer produces is checked
// byte for byte where the layout fixes it.
#include "pack_format_fixture.h"

#include <regex>

#include "../../base/tests/ka_text_fixture.h"
#include "platform/clock.h"

namespace pack_test {
namespace {

// A fresh pack's time range ends at its creation time, so a constant clock is what lets a whole
// saved file be compared byte for byte.
int64_t FixedSeconds() { return 1700000000; }

class PackFormatTest : public PackTest {
 protected:
  void SetUp() override {
    clock.milliCounter = nullptr;
    clock.systemSeconds = &FixedSeconds;
    platform::SetTestClock(&clock);
  }
  // The installed pointer refers to a member of this fixture, so it is taken back before the
  // fixture is destroyed.
  void TearDown() override { platform::SetTestClock(nullptr); }

  platform::TestClock clock{};
};

TEST_F(PackFormatTest, AFreshSavedPackIs1140BytesEndingInEE) {
  const std::string path = Path("fresh.kap");
  CreateDisk(path).reset();  // the destructor saves
  const std::string file = ReadFileBytes(path);
  // 36 bytes of tag record, 40 of header and a 1064-byte table area: 36 + 40 + 1064 = 1140.
  ASSERT_EQ(file.size(), 1140u);
  EXPECT_EQ(file.substr(0, 36), PackKindTag(1) + '\0');
  // The header is 40 bytes: a length prefix of 4, the 16 characters of the type, and five u32
  // values. It ends at 36 + 40 = 76, which is also where the table of an empty pack starts.
  EXPECT_EQ(file.substr(36, 40), ByteWriter()
                                     .Text("NORMAL_PACK_TYPE")
                                     .U32(101)  // version
                                     .U32(76)   // table offset
                                     .U32(1064) // 2 * 16 + 1024 + 8 reserved
                                     .U32(0)
                                     .U32(0)
                                     .bytes);
  // The table area opens with the plain size of the table. With no entries that is two empty
  // strings of 4 bytes each and two u32 times, 16 bytes.
  EXPECT_EQ(U32At(file, 76), 16u);
  const uint32_t encodedSize = U32At(file, 80);
  // The encoded table starts at 84, behind its two size fields, and has to end before the last
  // byte, which is the end mark.
  ASSERT_LT(84 + encodedSize, file.size() - 1);
  // Empty versions, the range 0 to the creation time.
  EXPECT_EQ(DecodeTable(file.substr(84, encodedSize), 16),
            ByteWriter().U32(0).U32(0).U32(0).U32(1700000000).bytes);
  EXPECT_EQ(static_cast<uint8_t>(file.back()), 0xEE);
}

TEST_F(PackFormatTest, TheWrittenTableHoldsRecordsInNameOrderAndTheFreeBlocks) {
  const std::string path = Path("two.kap");
  {
    // The inner scope destroys the pack, and so saves it, before the file is read below.
    auto pack = CreateDisk(path);
    pack->SetContentVersions("main", "sub");
    pack->SetTimeRange(10, 20);
    // Added out of name order on purpose: the expected table further down lists a before b\x.
    Fill(*pack, {{"b\\x", "BBBB"}, {"a", "AAAAAAAA"}, {"gone", "12345"}});
    ASSERT_TRUE(pack->RemoveFile("gone"));
  }
  const std::string file = ReadFileBytes(path);
  // The type string takes 4 + 16 = 20 bytes, so the version is at 36 + 20 and the table offset,
  // table size, entry count and free-block count follow at +4, +8, +12 and +16.
  const uint32_t tableOffset = U32At(file, 36 + 20 + 4);
  const uint32_t tableSize = U32At(file, 36 + 20 + 8);
  EXPECT_EQ(U32At(file, 36 + 20 + 12), 2u);  // entries
  // The sum is taken in 64 bits, so a wrong offset near the u32 limit can't wrap round and pass.
  EXPECT_GE(file.size(), uint64_t{tableOffset} + tableSize);
  const std::string plain = DecodeTable(file.substr(tableOffset + 8, U32At(file, tableOffset + 4)), U32At(file, tableOffset));
  ASSERT_FALSE(plain.empty());

  // The records as the layout spells them, with the offsets the pack chose.
  auto pack = OpenDisk(path);
  // The offsets are the writer's own choice, so they come from the reopened pack. The content
  // comparison in the loop then proves that each one points at the right bytes.
  const FileInfo* a = pack->FindEntry("a");
  const FileInfo* b = pack->FindEntry("b\\x");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ByteWriter expected;
  expected.Text("main").Text("sub").U32(10).U32(20);
  for (const auto& [entry, content] : {std::pair{a, std::string("AAAAAAAA")}, std::pair{b, std::string("BBBB")}}) {
    expected.Text(entry->Name).U32(entry->Offset).U32(static_cast<uint32_t>(content.size()));
    expected.U32(static_cast<uint32_t>(content.size())).U32(1).U32(0).U32(1234);
    const auto md5 = Md5Of(content);
    expected.Raw(std::string(reinterpret_cast<const char*>(md5.data()), 16));
    EXPECT_EQ(file.substr(entry->Offset, content.size()), content);
  }
  const uint32_t blocks = U32At(file, 36 + 20 + 16);
  // Each free block takes 8 bytes, an offset and a size, behind the last record. Nothing else may
  // follow the records.
  ASSERT_EQ(plain.size(), expected.bytes.size() + 8 * blocks);
  EXPECT_EQ(plain.substr(0, expected.bytes.size()), expected.bytes);
  // The removed entry's bytes are free space in the saved table.
  bool recorded = false;
  // In the order of adding, b\x takes 76 to 80, a takes 80 to 88, and gone takes 5 bytes from 88,
  // which is 76 + 12. A block may be larger than that if it was joined with its neighbours, so the
  // check asks for coverage and not for an exact match.
  for (uint32_t i = 0; i < blocks; ++i) {
    const size_t at = expected.bytes.size() + 8 * i;
    const uint32_t offset = U32At(plain, at);
    const uint32_t size = U32At(plain, at + 4);
    recorded = recorded || (offset <= 76 + 12 && offset + size >= 76 + 12 + 5);
  }
  EXPECT_TRUE(recorded);
}

// Every storage method's stored form, built by hand, reads back as its content.
TEST_F(PackFormatTest, AHandBuiltPackOpensWithEveryMethod) {
  const std::string text = "0123456789abcdef repeated text, repeated text, repeated text, repeated text! ";
  PackSpec spec;
  for (int method = 1; method <= 7; ++method) {
    // The sizes cover the empty entry, one shorter than 16 bytes, exactly 16, one byte more, and a
    // longer repetitive one. Seven methods with five sizes give 35 entries.
    for (size_t size : {size_t{0}, size_t{7}, size_t{16}, size_t{17}, size_t{200}}) {
      std::string content;
      while (content.size() < size) content += text;
      // The text is 77 bytes long, so size 200 is three copies, 231 bytes, cut back to 200. The
      // check below rebuilds the content from the size in the same way, and the two must stay
      // alike.
      content.resize(size);
      spec.entries.push_back(Entry("m" + std::to_string(method) + "\\" + std::to_string(size), content, method));
    }
  }
  // Records are stored in name order, which compares text and not numbers: m1\16 and m1\200 come
  // before m1\7.
  std::sort(spec.entries.begin(), spec.entries.end(),
            [](const SpecEntry& x, const SpecEntry& y) { return x.name < y.name; });
  // The table's area reaches further than the encoded table, to the end byte.
  spec.tableSlack = 64;
  std::string bytes = BuildPack(spec).bytes;
  // With the slack in place the last byte lies behind the encoded table, so setting the end mark
  // doesn't damage the table.
  bytes.back() = static_cast<char>(0xEE);
  bool opened = false;
  auto pack = OpenBytes(bytes, &opened);
  ASSERT_TRUE(opened);
  ASSERT_EQ(pack->GetFileList().size(), spec.entries.size());
  for (const SpecEntry& e : spec.entries) {
    std::string content;
    while (content.size() < e.originSize) content += text;
    content.resize(e.originSize);
    EXPECT_EQ(Content(*pack, e.name), content) << e.name;
    // The entry is read a second way, straight into the caller's buffer, which must hold
    // originSize bytes. For an empty entry the buffer is empty and the read still has to answer
    // true.
    std::string direct(e.originSize, '\0');
    EXPECT_TRUE(pack->ReadEntryDataByName(e.name, direct.data())) << e.name;
    EXPECT_EQ(direct, content) << e.name;
  }
  std::string mainVersion, subVersion;
  pack->GetContentVersions(mainVersion, subVersion);
  // This test sets neither the versions nor the times. They are what the pack builder puts in by
  // itself, so a change there has to be followed here.
  EXPECT_EQ(mainVersion, "1.0");
  EXPECT_EQ(subVersion, "7");
  uint32_t start = 0, end = 0;
  pack->GetTimeRange(start, end);
  EXPECT_EQ(start, 100u);
  EXPECT_EQ(end, 200u);
  // Opening and reading must not mark the pack as changed.
  EXPECT_FALSE(pack->IsModified());
}

TEST_F(PackFormatTest, AVersion100PackOpensWithoutRepairAndIsSavedAs101) {
  PackSpec spec;
  spec.version = 100;
  spec.entries = {Entry("a", "first entry"), Entry("b", "second")};
  // Overlapping areas that a repair would give up.
  spec.entries.push_back(Area("c", 76, 4));
  const std::string path = Path("old.kap");
  WriteFileBytes(path, BuildPack(spec).bytes);
  {
    bool opened = false;
    auto pack = OpenDisk(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(pack->GetFileList().size(), 3u);
    EXPECT_EQ(pack->GetInfo().mVersion, 100u);
    EXPECT_EQ(Content(*pack, "a"), "first entry");
    // Changing the versions gives the pack something to save on close, and that save raises the
    // stored version from 100 to 101.
    pack->SetContentVersions("2.0", "");
  }
  EXPECT_EQ(U32At(ReadFileBytes(path), 36 + 20), 101u);
  auto pack = OpenDisk(path);
  EXPECT_EQ(Content(*pack, "b"), "second");
  EXPECT_EQ(pack->FindEntry("a"), nullptr);  // the 101 read repairs: a and c overlap
}

TEST_F(PackFormatTest, NamesAreReadUpTo1024BytesAndCutAtANul) {
  for (const auto& [length, opens] : {std::pair{1024u, true}, std::pair{1025u, false}}) {
    PackSpec spec;
    spec.entries = {Entry(std::string(length, 'n'), "x")};
    // The flag starts as the opposite of the expected answer, so an open that doesn't report a
    // result fails the check.
    bool opened = !opens;
    OpenBytes(BuildPack(spec).bytes, &opened);
    EXPECT_EQ(opened, opens) << length;
  }
  PackSpec spec;
  // The explicit length of 9 keeps the NUL and the text behind it in the string; built from the
  // bare literal, the name would end at "cut".
  spec.entries = {Entry(std::string("cut\0after", 9), "x")};
  auto pack = OpenBytes(BuildPack(spec).bytes);
  EXPECT_EQ(Content(*pack, "cut"), "x");
}

TEST_F(PackFormatTest, OfTwoRecordsOfOneNameTheFirstIsKept) {
  PackSpec spec;
  // The contents differ so that the surviving record can be told from the dropped one.
  spec.entries = {Entry("same", "first"), Entry("same", "second")};
  auto pack = OpenBytes(BuildPack(spec).bytes);
  EXPECT_EQ(pack->GetFileList().size(), 1u);
  EXPECT_EQ(Content(*pack, "same"), "first");
}

// A cut anywhere before the table's end fails the open; nothing is read out of bounds.
TEST_F(PackFormatTest, EveryTruncationBeforeTheTableEndFailsTheOpen) {
  PackSpec spec;
  spec.entries = {Entry("a", "content of a", 3), Entry("b", "bb")};
  const BuiltPack built = BuildPack(spec);
  // Cuts start at 36, so the tag record is whole in each of them, and the last cut lacks a single
  // byte of the file.
  for (size_t cut = 36; cut < built.bytes.size(); ++cut) {
    bool opened = true;
    OpenBytes(built.bytes.substr(0, cut), &opened);
    EXPECT_FALSE(opened) << cut;
  }
}

struct BadTable {
  const char* what;
  // The values 0 and 4 are markers for the two size fields at the head of the table, whose place
  // is known only once the pack is built. Any other value is a real file offset.
  size_t field;  // offset in the file of the u32 to replace
  uint32_t value;
};

class PackFormatBadTableTest : public PackFormatTest, public ::testing::WithParamInterface<BadTable> {};

// Sizes from the file are checked against it before anything is allocated for them.
TEST_P(PackFormatBadTableTest, FailsTheOpen) {
  PackSpec spec;
  spec.entries = {Entry("a", "content", 1)};
  BuiltPack built = BuildPack(spec);
  const BadTable& bad = GetParam();
  const size_t at = bad.field == 0 ? built.tableOffset : bad.field == 4 ? built.tableOffset + 4 : bad.field;
  // Four bytes replace four bytes, so the file keeps its length and the changed field is the sole
  // difference from a good pack.
  built.bytes.replace(at, 4, ByteWriter().U32(bad.value).bytes);
  bool opened = true;
  auto pack = OpenBytes(built.bytes, &opened);
  EXPECT_FALSE(opened);
  // A failed open leaves no entries behind, even in the case of a count of 2, where the first
  // record is intact.
  EXPECT_TRUE(pack->GetFileList().empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, PackFormatBadTableTest,
                         ::testing::Values(BadTable{"origin size zero", 0, 0},
                                           BadTable{"origin size huge", 0, 0xFFFFFFF0u},
                                           BadTable{"encoded size past the file", 4, 0x7FFFFFF0u},
                                           BadTable{"encoded size zero", 4, 0},
                                           BadTable{"table offset past the file", 36 + 24, 0x10000000u},
                                           BadTable{"version 102", 36 + 20, 102},
                                           BadTable{"entry count beyond the records", 36 + 32, 2}),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           // Test names may hold only letters, digits and underscores, so "origin
                           // size zero" becomes origin_size_zero. The cast keeps a negative char
                           // from reaching isalnum, which is undefined for it.
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(PackFormatTest, ADecodedLengthOtherThanTheOriginSizeFailsTheOpen) {
  PackSpec spec;
  spec.entries = {Entry("a", "content")};
  // One byte too few and one too many. The addition is unsigned, so adding -1 wraps round to
  // origin - 1 as wanted.
  for (int delta : {-1, 1}) {
    BuiltPack built = BuildPack(spec);
    const uint32_t origin = U32At(built.bytes, built.tableOffset);
    built.bytes.replace(built.tableOffset, 4, ByteWriter().U32(origin + delta).bytes);
    bool opened = true;
    OpenBytes(built.bytes, &opened);
    EXPECT_FALSE(opened) << delta;
  }
}

TEST_F(PackFormatTest, APackCreatedButNeverSavedOpensEmpty) {
  // The file ends with its header at 76 bytes. A table offset and size of zero mean that there is
  // no table yet, which is not an error.
  const std::string bytes = PackKindTag(1) + '\0' + ByteWriter().Text("NORMAL_PACK_TYPE").U32(101).U32(0).U32(0).U32(0).U32(0).bytes;
  bool opened = false;
  auto pack = OpenBytes(bytes, &opened);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(pack->GetFileList().empty());
  EXPECT_EQ(pack->GetDataEnd(), 76u);
}

class PackFormatLogTest : public ka_base::TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    output->SetPattern("%m");
  }
  // The lines logged while opening bytes as a pack.
  std::vector<std::string> LinesOfOpening(const std::string& bytes) {
    auto* stream = new CMemoryPackFile;
    stream->Create("log.kap");
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The pack reads its header from the current position, so the stream has to stand just behind
    // the 36-byte tag record before Open.
    stream->Seek(36, 0);
    CNormalPack pack;
    pack.AttachFile(stream, nullptr);
    EXPECT_FALSE(pack.Open());
    std::vector<std::string> lines = TakeLines();
    // The reported source line number changes with each edit of the reader, so it is masked before
    // the comparison.
    for (std::string& line : lines) line = std::regex_replace(line, std::regex("line: [0-9]+"), "line: N");
    return lines;
  }
};

TEST_F(PackFormatLogTest, AFailedReadLogsWhereAndInAVersion100TableWhat) {
  PackSpec spec;
  spec.version = 100;
  spec.entries = {Entry("a", "content")};
  const std::string v100 = BuildPack(spec).bytes;
  // Losing 3 bytes cuts the last record short, so the report comes from the table reader and names
  // the record.
  EXPECT_EQ(LinesOfOpening(v100.substr(0, v100.size() - 3)),
            (std::vector<std::string>{"Err place file: engine\\kalvestra\\dlls\\packet\\normal_pack line: N function: "
                                      "CNormalPack::ReadFileTable_100 \n",
                                      "mpPackFile->Read(*pFileInfo) failed!\n"}));
  // At 66 bytes only 30 of the header's 40 are there, so the open fails before it gets to the
  // table.
  EXPECT_EQ(LinesOfOpening(v100.substr(0, 36 + 30)),
            (std::vector<std::string>{"Err place file: engine\\kalvestra\\dlls\\packet\\normal_pack line: N function: "
                                      "CNormalPack::Open \n",
                                      "mpPackFile->Read(mInfo) failed!\n"}));
}

TEST(PackKindTest, TheRecordTextMustEqualATagExactly) {
  for (int kind = 0; kind < 4; ++kind) {
    const std::string record = PackKindTag(kind) + '\0';
    EXPECT_EQ(PackKindOfRecord(record.data(), 36), kind);
    EXPECT_EQ(PackKindTag(kind).size(), 35u);
  }
  // All 36 bytes must match: a wrong byte in place of the NUL is refused here, and below a text
  // one character short and an all-zero record are too.
  std::string noNul = PackKindTag(2) + 'a';
  EXPECT_EQ(PackKindOfRecord(noNul.data(), 36), kPackKindNone);
  std::string shorter = PackKindTag(0).substr(0, 34) + std::string(2, '\0');
  EXPECT_EQ(PackKindOfRecord(shorter.data(), 36), kPackKindNone);
  EXPECT_EQ(PackKindOfRecord(std::string(36, '\0').data(), 36), kPackKindNone);
}

}  // namespace
}  // namespace pack_test
