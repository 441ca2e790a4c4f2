/*
 * Exercises the archive base class through two in-memory archives: KaBytesArchive reads given
 * bytes, KaMemoryArchive mostly stores into a growing block. The tests cover decoding into
 * characters and lines, bit and byte transfers, byte order marks, block growth, and the rules for
 * seeks and closing. Text results depend on the encoding manager that the fixture sets up, because
 * an archive takes its encoding when it is constructed unless one is passed in. Refused operations
 * are told apart from plain end of data by HasError, which stays false for the latter.
 */
#include "ka_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ka_bytes_archive.h"
#include "ka_encoding.h"
#include "ka_encoding_mgr.h"
#include "ka_memory_archive.h"
#include "ka_str.h"
#include "ka_text_fixture.h"

namespace ka_base {
namespace {

using Bytes = std::vector<uint8_t>;

// The text fixture with the two multi-byte encodings the tests read with at hand.
class ArchiveTest : public TextFixture {
 protected:
  // The base SetUp has to run first, since it prepares the manager used here. A fatal failure in
  // SetUp keeps the test body from running with null encodings.
  void SetUp() override {
    TextFixture::SetUp();
    gbk = manager.Find("GBK");
    utf8 = manager.Find("UTF-8");
    ASSERT_TRUE(gbk && utf8);
  }

  KaEncoding* gbk = nullptr;
  KaEncoding* utf8 = nullptr;
};

// ReadChar answers -1 both at the end and for a character cut off by it, so such a fragment leaves
// no entry in the list.
std::vector<int32_t> ReadAllChars(KaArchive& archive) {
  std::vector<int32_t> chars;
  for (int32_t c; (c = archive.ReadChar()) != -1;) chars.push_back(c);
  return chars;
}

TEST_F(ArchiveTest, NewArchivesTakeTheResourceEncoding) {
  KaMemoryArchive archive;
  EXPECT_EQ(archive.GetEncoding(), manager.GetResourceEncoding());
  EXPECT_TRUE(archive.IsLoading());
  // Changing the default reaches archives constructed from now on, which is why a second one is
  // made.
  ASSERT_TRUE(manager.SetDefaultResourceCodePage("GBK"));
  KaMemoryArchive later;
  EXPECT_EQ(later.GetEncoding(), gbk);
}

TEST_F(ArchiveTest, ReadCharGroupsLeadBytesThroughTheEncoding) {
  struct Case {
    const char* what;
    bool useUtf8;
    std::string data;
    std::vector<int32_t> chars;
  };
  // A two-byte character is returned with its first byte lowest: D6 D0 becomes 0xD0D6. An
  // undecodable sequence becomes 63, a question mark, and uses up both its bytes, so C3 41 78
  // gives 63 and then 0x78. UTF-8 input comes out as the native GBK character.
  const Case cases[] = {
      {"ascii and a GBK pair", false, "A\xD6\xD0z", {0x41, 0xD0D6, 0x7A}},
      {"GBK lone lead byte at the end", false, "a\xD6", {0x61}},
      {"GBK undecodable pair",
       false,
       "\xFF\x41"
       "b",
       {63, 0x62}},
      {"UTF-8 to native GBK", true, "\xE4\xB8\xAD!", {0xD0D6, 0x21}},
      {"UTF-8 bad continuation", true, "\xC3\x41x", {63, 0x78}},
      {"UTF-8 cut in the middle", true, "\xE4\xB8", {}},
  };
  for (const Case& c : cases) {
    KaBytesArchive archive(c.data, c.useUtf8 ? utf8 : gbk);
    EXPECT_EQ(ReadAllChars(archive), c.chars) << c.what;
    EXPECT_FALSE(archive.HasError()) << c.what;
  }
}

TEST_F(ArchiveTest, WithoutAnEncodingEveryByteIsOneCharacter) {
  // The manager must be gone before the archive is constructed, as that is when the encoding is
  // taken. The bytes then come back unsigned, 0xD6 rather than a negative number that could be
  // confused with the end.
  kaSetEncodingMgr(nullptr);
  KaBytesArchive archive("\xD6\xD0");
  EXPECT_EQ(archive.GetEncoding(), nullptr);
  EXPECT_EQ(ReadAllChars(archive), std::vector<int32_t>({0xD6, 0xD0}));
}

TEST_F(ArchiveTest, ReadLineDropsCarriageReturnsAndEndsAtLineFeed) {
  KaBytesArchive archive("ab\r\ncd");
  char line[16];
  ASSERT_TRUE(archive.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "ab");
  ASSERT_TRUE(archive.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "cd");
  // At the end of the data the answer is false, and the buffer is still made an empty string.
  EXPECT_FALSE(archive.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "");
}

TEST_F(ArchiveTest, ReadLineResults) {
  struct Case {
    std::string data;
    int32_t size;
    std::vector<std::pair<bool, std::string>> lines;  // answer and text of each call
  };
  // The size includes the terminating zero, so size 3 holds two bytes of text. After an "a" the
  // pair D6 D0 no longer fits and is lost whole, and the next call goes on with "b". Carriage
  // returns alone do not make a line: "\r\r" answers false, while "x\r" answers true. With size 1
  // each call loses one character and answers false.
  const Case cases[] = {
      // A full buffer ends the call; the character that did not fit is lost, the rest stays.
      {"abc\n", 3, {{false, "ab"}, {true, ""}, {false, ""}}},
      // A two-byte character never splits across calls.
      {"a\xD6\xD0"
       "b\n",
       3,
       {{false, "a"}, {true, "b"}}},
      {"\n\n", 8, {{true, ""}, {true, ""}, {false, ""}}},
      {"x\r", 8, {{true, "x"}, {false, ""}}},
      {"\r\r", 8, {{false, ""}}},
      {"a\r\rb", 8, {{true, "ab"}}},
      {"abc", 1, {{false, ""}, {false, ""}}},
  };
  for (const Case& c : cases) {
    KaBytesArchive archive(c.data, gbk);
    for (const auto& [answer, text] : c.lines) {
      // Filled with X rather than zeros, so that a missing terminator shows up in the comparison.
      std::vector<char> line(static_cast<size_t>(c.size), 'X');
      EXPECT_EQ(archive.ReadLine(line.data(), c.size), answer) << c.data << " size " << c.size;
      EXPECT_EQ(std::string(line.data()), text) << c.data << " size " << c.size;
    }
  }
  char none = 'X';
  KaBytesArchive archive("abc");
  // Size 0 leaves no room even for the terminator: the buffer stays untouched and no character is
  // consumed.
  EXPECT_FALSE(archive.ReadLine(&none, 0));
  EXPECT_EQ(none, 'X');
  EXPECT_EQ(archive.Tell(), 0);
}

TEST_F(ArchiveTest, ReadTextKeepsLineEndsAndReadsToTheEnd) {
  char text[16];
  KaBytesArchive archive("a\r\nb\n");
  ASSERT_TRUE(archive.ReadText(text, sizeof text));
  EXPECT_STREQ(text, "a\r\nb\n");
  EXPECT_TRUE(archive.ReadText(text, sizeof text));  // at the end: true with nothing read
  EXPECT_STREQ(text, "");

  KaBytesArchive tooLong("abcdef");
  // Size 4 leaves room for three characters and the terminator. Unlike the read that reaches the
  // end, a full buffer answers false.
  EXPECT_FALSE(tooLong.ReadText(text, 4));
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(tooLong.Tell(), 4);  // the d was read and lost
}

TEST_F(ArchiveTest, ReadAllTextCollectsEveryCharacterAcrossChunks) {
  // Two-byte characters straddle the 1023-byte chunk boundary at several offsets.
  std::string data(1022, 'a');
  // The first pair lies at bytes 1022 and 1023, across the boundary. With 334 pairs and 666 single
  // bytes the text is 2356 bytes long, more than two chunks.
  for (int i = 0; i < 1000; ++i) data += (i % 3 == 0) ? "\xD6\xD0" : "b";
  KaBytesArchive archive(data, gbk);
  // The old content shows that ReadAllText replaces the string instead of appending to it.
  KaStr text("previous");
  EXPECT_TRUE(archive.ReadAllText(text));
  EXPECT_EQ(std::string(text.c_str(), static_cast<size_t>(text.Length())), data);

  KaBytesArchive empty("");
  EXPECT_TRUE(empty.ReadAllText(text));
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(ArchiveTest, ReadBitsMasksThePartialByte) {
  KaBytesArchive archive(std::string("\xFF\xFF\xAB\xCD\xEF", 5));
  // Twelve bits take two whole bytes, FF FF, and the mask cuts 0xFFFF to 0x0FFF. The four bits cut
  // off are not kept for the next read, which starts at byte 2 and combines AB CD, low byte first,
  // into 0xCDAB.
  EXPECT_EQ(archive.ReadBits(12), 0x0FFFu);
  EXPECT_EQ(archive.Tell(), 2);
  EXPECT_EQ(archive.ReadBits(16), 0xCDABu);
  EXPECT_EQ(archive.ReadBits(0), 0u);
  EXPECT_EQ(archive.Tell(), 4);
  EXPECT_EQ(archive.ReadBits(32), 0xEFu);  // short read: the missing bytes stay zero
  EXPECT_FALSE(archive.HasError());
  EXPECT_EQ(archive.ReadBits(33), 0u);  // more than the word holds
  EXPECT_TRUE(archive.HasError());
}

TEST_F(ArchiveTest, SerializeBitsTouchesOnlyTheTransferredBytes) {
  KaBytesArchive archive("\xFF\xFF\xFF");
  uint8_t buffer[3] = {0x11, 0x22, 0x33};
  // Nine bits round up to two bytes. Only the lowest bit of the second survives, so FF becomes 01,
  // and the third byte of the buffer keeps its 0x33.
  EXPECT_EQ(archive.SerializeBits(buffer, 9), 2);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[1], 0x01);
  EXPECT_EQ(buffer[2], 0x33);
  EXPECT_EQ(archive.SerializeBits(buffer + 2, 8), 1);
  EXPECT_EQ(buffer[2], 0xFF);
}

TEST_F(ArchiveTest, StoringHelpersWriteLittleEndian) {
  KaMemoryArchive archive;
  ASSERT_TRUE(archive.Create(0));
  EXPECT_TRUE(archive.PutByte(0x12));
  EXPECT_TRUE(archive.PutWord(0x3456));
  EXPECT_TRUE(archive.WriteBits(0xFFFFF789, 12));  // storing writes whole bytes, unmasked
  uint8_t byte = 0x9A;
  EXPECT_TRUE(archive.TransferByte(&byte));
  EXPECT_FALSE(archive.WriteBits(1, 40));
  EXPECT_TRUE(archive.HasError());
  // One byte, two, two and one make six: the refused request for 40 bits has written nothing.
  ASSERT_EQ(archive.GetLength(), 6);
  EXPECT_EQ(Bytes(archive.GetData(), archive.GetData() + 6), Bytes({0x12, 0x56, 0x34, 0x89, 0xF7, 0x9A}));
}

TEST_F(ArchiveTest, TransferByteFailsAtTheEnd) {
  KaBytesArchive archive("z");
  uint8_t byte = 0;
  EXPECT_TRUE(archive.TransferByte(&byte));
  EXPECT_EQ(byte, 'z');
  EXPECT_FALSE(archive.TransferByte(&byte));
  EXPECT_TRUE(archive.IsEof());
}

TEST_F(ArchiveTest, DetectTextEncodingByByteOrderMark) {
  struct Case {
    std::string data;
    const char* encoding;  // null: the default
    int32_t position;      // where the archive stands afterwards
  };
  // A mark is consumed only when it is complete; a partial one, such as EF BB without BF, puts the
  // archive back at 0. The literals are split before "A" because A is a hexadecimal digit and
  // would otherwise be taken into the escape in front of it.
  const Case cases[] = {
      {"\xEF\xBB\xBF"
       "A",
       "UTF-8", 3},
      {"\xEF\xBB"
       "A",
       nullptr, 0},
      {"\xEF\xBB", nullptr, 0},
      {"\xFE\xFF"
       "A",
       "BigEndianUnicode", 2},
      {"\xFF\xFE"
       "A",
       "Unicode", 2},
      {"\xFF\xFF", nullptr, 0},
      {"\xFE", nullptr, 0},
      {"plain", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    KaBytesArchive archive(c.data);
    KaEncoding* found = DetectTextEncoding(archive, gbk, true);
    EXPECT_EQ(found, c.encoding ? manager.Find(c.encoding) : gbk) << c.data;
    EXPECT_EQ(archive.Tell(), c.position) << c.data;
    EXPECT_FALSE(archive.HasError()) << c.data;
  }
  KaBytesArchive marked("\xEF\xBB\xBF");
  // With the last argument false the mark is not honoured: the given default comes back and the
  // position stays at 0.
  EXPECT_EQ(DetectTextEncoding(marked, gbk, false), gbk);
  EXPECT_EQ(marked.Tell(), 0);
}

TEST_F(ArchiveTest, MarkedUtf8TextReadsFromAfterTheMark) {
  KaBytesArchive archive("\xEF\xBB\xBF\xE4\xB8\xAD\n", gbk);
  // The encoding has to be switched before the first read, since the archive was constructed with
  // GBK and would decode the UTF-8 bytes as GBK pairs.
  archive.SetEncoding(DetectTextEncoding(archive, archive.GetEncoding(), true));
  EXPECT_EQ(archive.GetEncoding(), utf8);
  char line[8];
  ASSERT_TRUE(archive.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "\xD6\xD0");  // native text
}

TEST_F(ArchiveTest, StoringGrowsByDoubling) {
  KaMemoryArchive archive;
  ASSERT_TRUE(archive.Create(16));
  EXPECT_TRUE(archive.IsStoring());
  std::string data(40, 'q');
  // Every byte gets its own value, so that bytes lost or misplaced while the block grows are
  // noticed.
  for (int i = 0; i < 40; ++i) data[static_cast<size_t>(i)] = static_cast<char>(i);
  EXPECT_EQ(archive.Serialize(data.data(), 10), 10);
  EXPECT_EQ(archive.Serialize(data.data() + 10, 30), 30);
  // The first 10 bytes fit into 16. The next 30 need 40, so the capacity doubles twice, 16 to 32
  // to 64.
  EXPECT_EQ(archive.GetCapacity(), 64);
  EXPECT_EQ(archive.GetLength(), 40);
  EXPECT_EQ(archive.Tell(), 40);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(archive.GetData()), 40), data);

  // A block of at least the request is reused; a larger request replaces it.
  ASSERT_TRUE(archive.Create(8));
  EXPECT_EQ(archive.GetCapacity(), 64);
  EXPECT_EQ(archive.GetLength(), 0);
  ASSERT_TRUE(archive.Create(100));
  EXPECT_EQ(archive.GetCapacity(), 100);
  EXPECT_TRUE(archive.Close());
}

TEST_F(ArchiveTest, GrowingFromNothingStartsAtTwo) {
  KaMemoryArchive archive;
  ASSERT_TRUE(archive.Create(0));
  EXPECT_EQ(archive.GetCapacity(), 0);
  EXPECT_TRUE(archive.PutByte(1));
  // Doubling a capacity of 0 would never grow it, so the first block starts at 2.
  EXPECT_EQ(archive.GetCapacity(), 2);
  EXPECT_EQ(archive.Serialize(nullptr, 0), 0);
  EXPECT_FALSE(archive.HasError());
  EXPECT_FALSE(archive.Create(-1));
}

TEST_F(ArchiveTest, LoadingSeekOutsideTheDataIsRefusedForEveryOrigin) {
  struct Case {
    int32_t from;  // position before the seek
    int32_t offset;
    int32_t origin;
    int32_t expected;  // position afterwards; -1: refused
  };
  // Origin 1 adds to the position, 4 + 6 = 10. Origin 2 counts back from the end, so offset 10
  // gives 0 and a negative offset is refused. An unknown origin such as 9 acts like 0. Position
  // 10, just behind the data, is allowed. The last two cases would overflow 32 bits if added or
  // subtracted as int32_t, and must be refused instead of wrapping round.
  const Case cases[] = {
      {4, 11, 0, -1}, {4, -1, 0, -1}, {4, 10, 0, 10},         {4, 0, 0, 0},
      {4, 7, 0, 7},   {4, 6, 1, 10},  {4, 7, 1, -1},          {4, -4, 1, 0},
      {4, -5, 1, -1}, {4, 10, 2, 0},  {4, 0, 2, 10},          {4, 11, 2, -1},
      {4, -1, 2, -1}, {4, 3, 9, 3},   {4, 2147483647, 1, -1}, {4, -2147483647 - 1, 2, -1},
  };
  for (const Case& c : cases) {
    KaBytesArchive archive("0123456789");
    archive.Seek(c.from, 0);
    // Lines logged so far are dropped, so the count below belongs to the seek under test.
    output->lines.clear();
    archive.Seek(c.offset, c.origin);
    const std::string what = std::to_string(c.offset) + " from origin " + std::to_string(c.origin);
    EXPECT_EQ(archive.Tell(), c.expected < 0 ? c.from : c.expected) << what;
    EXPECT_EQ(archive.HasError(), c.expected < 0) << what;
    EXPECT_EQ(output->lines.size(), c.expected < 0 ? 1u : 0u) << what;
    EXPECT_EQ(archive.Close(), c.expected >= 0) << what;
  }
}

TEST_F(ArchiveTest, OverflowIsLoggedAndReadingAtTheEndIsNoError) {
  KaBytesArchive archive("0123456789");
  archive.Seek(11, 0);
  EXPECT_EQ(output->lines, std::vector<std::string>({"KaMemoryArchive: overflow, size = 10, offset = 11\n"}));
  EXPECT_EQ(archive.Tell(), 0);

  KaBytesArchive atEnd("0123456789");
  atEnd.Seek(10, 0);
  char buffer[4];
  EXPECT_EQ(atEnd.Serialize(buffer, 4), 0);
  EXPECT_FALSE(atEnd.HasError());
  EXPECT_TRUE(atEnd.IsEof());
  atEnd.Seek(8, 0);
  EXPECT_EQ(atEnd.Serialize(buffer, 4), 2);  // cut to what is left
  EXPECT_EQ(std::string(buffer, 2), "89");
  // A negative count is an error, unlike a read at the end, though both answer 0.
  EXPECT_EQ(atEnd.Serialize(buffer, -1), 0);
  EXPECT_TRUE(atEnd.HasError());
}

TEST_F(ArchiveTest, StoringSeekMayPassTheDataButNotTheStart) {
  KaMemoryArchive archive;
  ASSERT_TRUE(archive.Create(4));
  ASSERT_TRUE(archive.PutByte('a'));
  // One byte is stored, so going back two would lead to -1; the position stays at 1.
  archive.Seek(-2, 1);
  EXPECT_TRUE(archive.HasError());
  EXPECT_EQ(archive.Tell(), 1);
  // Past the end and the capacity: the block grows, and the gap a later write leaves is zero.
  archive.Seek(6, 0);
  EXPECT_EQ(archive.Tell(), 6);
  EXPECT_GE(archive.GetCapacity(), 6);
  ASSERT_TRUE(archive.PutByte('b'));
  EXPECT_EQ(archive.GetLength(), 7);
  // The length is given explicitly because the expected text contains zero bytes, where a plain
  // literal would be cut.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(archive.GetData()), 7), std::string("a\0\0\0\0\0b", 7));
  EXPECT_FALSE(archive.Close());  // the refused seek is remembered
}

TEST_F(ArchiveTest, CloseForgetsTheDataAndTheArchiveCanBeUsedAgain) {
  KaMemoryArchive archive;
  ASSERT_TRUE(archive.Create(32));
  ASSERT_TRUE(archive.PutWord(7));
  EXPECT_TRUE(archive.Close());
  EXPECT_EQ(archive.GetData(), nullptr);
  EXPECT_EQ(archive.GetLength(), 0);
  EXPECT_EQ(archive.GetCapacity(), 0);
  EXPECT_EQ(archive.Tell(), 0);
  // Close gives up the block but not the storing mode, so no new Create is needed before writing
  // again.
  EXPECT_TRUE(archive.PutByte(5));  // still storing: grows a new block
  EXPECT_EQ(archive.GetLength(), 1);
}

TEST_F(ArchiveTest, IsEofNeedsAPosition) {
  KaBytesArchive archive("ab");
  EXPECT_FALSE(archive.IsEof());
  // Offset 0 from origin 2 is the end itself. Standing there is enough; no read has to come up
  // short first.
  archive.Seek(0, 2);
  EXPECT_TRUE(archive.IsEof());
}

}  // namespace
}  // namespace ka_base
