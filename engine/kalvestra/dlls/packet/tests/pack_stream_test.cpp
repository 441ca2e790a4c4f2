// The byte streams under the packs: the byte buffer, the stdio wrapper, the disk and memory pack
// streams with their kind-tag record, and the file functions over the engine's file system.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "../../base/tests/ka_file_fixture.h"
#include "ansi_file.h"
#include "byte_buffer.h"
#include "pack_file.h"

namespace {

using ka_base::FileSystemTest;

// 35 characters each, as the packs' kind tags are.
const std::string kOpenTag = "071ed413def5d1c2be389132c76fd026051";
const std::string kCloseTag = "cb6339a1c4b16aed15c7b085b623ec1e8a2";

// Puts the lowest byte first whatever the byte order of the machine: 1000, which is 0x3E8, becomes
// E8 03 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Each piece written to a channel is one log line; a message is the pieces together.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

TEST(ByteBuffer, ReserveDropsContentsGrowKeepsThemTakeOverMoves) {
  CByteBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(4));
  std::memcpy(buffer.Data(), "abcd", 4);
  // Growing from 4 to 10 has to carry the four bytes over, which the comparison below checks.
  ASSERT_TRUE(buffer.Grow(10));
  EXPECT_EQ(buffer.Capacity(), 10u);
  EXPECT_EQ(std::memcmp(buffer.Data(), "abcd", 4), 0);
  ASSERT_TRUE(buffer.Reserve(6));  // fits: nothing changes
  EXPECT_EQ(buffer.Capacity(), 10u);
  // Twenty exceeds the ten bytes held, so the buffer is replaced. The old contents are not to be
  // relied on after this; Grow is the call that keeps them.
  ASSERT_TRUE(buffer.Reserve(20));
  EXPECT_EQ(buffer.Capacity(), 20u);

  CByteBuffer other;
  // Ownership moves with the bytes: the source is left with no data and a capacity of 0, so the
  // block has one owner. The move constructor below follows the same rule.
  other.TakeOver(buffer);
  EXPECT_EQ(other.Capacity(), 20u);
  EXPECT_EQ(buffer.Capacity(), 0u);
  EXPECT_EQ(buffer.Data(), nullptr);
  CByteBuffer moved(std::move(other));
  EXPECT_EQ(moved.Capacity(), 20u);
  EXPECT_EQ(other.Data(), nullptr);
}

class AnsiFileTest : public FileSystemTest {};

TEST_F(AnsiFileTest, CreateMakesMissingParentDirectoriesLevelByLevel) {
  CAnsiFile file;
  ASSERT_TRUE(file.Create("one\\two\\pack.kap"));
  EXPECT_TRUE(std::filesystem::is_directory("one/two"));
  EXPECT_EQ(file.Write("xyz", 3), 3);
  // Closed before the file is read back, since written bytes may sit in the stdio buffer until
  // then.
  file.Close();
  EXPECT_EQ(Read("one/two/pack.kap"), "xyz");
}

TEST_F(AnsiFileTest, CreateThatCannotSucceedReportsOnTheErrorChannel) {
  // A plain file stands where the path needs a directory, so the parent cannot be made and Create
  // has to fail.
  Write("blocker", "a file, not a directory");
  CAnsiFile file;
  EXPECT_FALSE(file.Create("blocker\\pack.kap"));
  EXPECT_EQ(Joined(TakeLines()), "Can't create ansi file![blocker\\pack.kap]\n");
}

TEST_F(AnsiFileTest, TracksPositionAcrossReadsWritesAndSeeks) {
  Write("data.bin", "0123456789");
  CAnsiFile file;
  // The count is shared by all CAnsiFile objects, so the test compares it with its earlier value
  // and not with a fixed number.
  const int32_t before = CAnsiFile::OpenFileCount();
  ASSERT_TRUE(file.Open("data.bin", "rb+"));
  EXPECT_EQ(CAnsiFile::OpenFileCount(), before + 1);
  char four[4];
  EXPECT_EQ(file.Read(4, four), 4);
  EXPECT_EQ(file.Tell(), 4);
  // A write right after a read lands at the tracked position.
  EXPECT_EQ(file.Write("ab", 2), 2);
  EXPECT_EQ(file.Tell(), 6);
  // Asking for the size must not move the position; the Tell below still has to give 6.
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_EQ(file.Tell(), 6);
  char one;
  // C also demands a seek or flush between a write and a following read on one stream. Getting '6'
  // shows that the read begins right after the two bytes written at 4 and 5.
  EXPECT_EQ(file.Read(1, &one), 1);
  EXPECT_EQ(one, '6');
  // Origin 2 counts from the end, so 10 - 2 gives 8; origin 1 below counts from the current
  // position and gives 9.
  EXPECT_EQ(file.Seek(-2, 2), 0);
  EXPECT_EQ(file.Tell(), 8);
  EXPECT_EQ(file.Seek(1, 1), 0);
  EXPECT_EQ(file.Tell(), 9);
  // Replaces the last byte, at position 9, and adds nothing after it: the file is still ten bytes
  // long in the final check.
  EXPECT_TRUE(file.WriteString("Z", 0));
  file.Close();
  EXPECT_EQ(CAnsiFile::OpenFileCount(), before);
  EXPECT_EQ(Read("data.bin"), "0123ab678Z");
}

TEST_F(AnsiFileTest, ReadBufferTerminatesWhatCameAndTellsWhenShort) {
  Write("data.bin", "hello");
  CAnsiFile file;
  ASSERT_TRUE(file.Open("data.bin", "rb"));
  char* text = nullptr;
  ASSERT_TRUE(file.ReadBuffer(text, 3));
  EXPECT_STREQ(text, "hel");
  // Only two bytes are left of the 5000 asked for. The call reports failure but still hands over
  // "lo" with its terminator, and the position moves to the end.
  EXPECT_FALSE(file.ReadBuffer(text, 5000));
  EXPECT_STREQ(text, "lo");
  EXPECT_EQ(file.Tell(), 5);
}

TEST_F(AnsiFileTest, AShortWriteIsReported) {
  Write("data.bin", "x");
  CAnsiFile file;
  ASSERT_TRUE(file.Open("data.bin", "rb"));
  // The file was opened for reading only, so stdio takes none of the three bytes and the count
  // returned is 0.
  EXPECT_EQ(file.Write("abc", 3), 0);
  EXPECT_EQ(Joined(TakeLines()), "PutBuffer Err![data.bin]\n");
}

TEST_F(AnsiFileTest, OpenFailsOnAMissingFileAndAReadOnlyOneForWriting) {
  CAnsiFile file;
  EXPECT_FALSE(file.Open("missing.bin", "rb"));
  Write("locked.bin", "x");
  MakeReadOnly("locked.bin");
  EXPECT_FALSE(file.Open("locked.bin", "rb+"));
  EXPECT_TRUE(file.Open("locked.bin", "rb"));
}

// ReadString over any pack stream: a u32 length, then the bytes.
class ReadStringTest : public FileSystemTest {};

TEST_F(ReadStringTest, AcceptsUpToTheMaximumAndCutsAtANul) {
  CMemoryPackFile stream;
  stream.Create("strings");
  const std::string longest(1024, 'q');
  const std::string tooLong(1025, 'q');
  // The length is given explicitly because a string built from the literal alone would end at the
  // NUL and lose "cd".
  const std::string withNul("ab\0cd", 5);
  for (const std::string& s : {longest, tooLong, withNul}) {
    stream.Write(Le32(static_cast<uint32_t>(s.size())).data(), 4);
    stream.Write(s.data(), static_cast<int32_t>(s.size()));
  }
  const std::string cut = Le32(3) + "ab";  // a length beyond the bytes there
  // Six bytes: four of length and the two that are there, one fewer than the length promises.
  stream.Write(cut.data(), 6);
  stream.Seek(0, 0);
  std::string out;
  ASSERT_TRUE(stream.ReadString(out, MAX_STRING_LENGTH));
  EXPECT_EQ(out, longest);
  // 1025 is one above the longest length accepted.
  EXPECT_FALSE(stream.ReadString(out, MAX_STRING_LENGTH));
  // The test does not count on where the refused read left the stream. It seeks to 2057, behind
  // the first two records, where the string with the NUL begins.
  stream.Seek(4 + 1024 + 4 + 1025, 0);
  ASSERT_TRUE(stream.ReadString(out, MAX_STRING_LENGTH));
  EXPECT_EQ(out, "ab");
  // The length is within the limit, but just two of its three bytes exist.
  EXPECT_FALSE(stream.ReadString(out, MAX_STRING_LENGTH));
  EXPECT_FALSE(stream.ReadString(out, MAX_STRING_LENGTH));  // not even a length left
}

TEST_F(ReadStringTest, WorksTheSameOnDisk) {
  // The second record fails on both counts: 2000 is above the limit, and a single byte follows it.
  Write("s.bin", Le32(3) + "abc" + Le32(2000) + "x");
  CAnsiPackFile stream;
  ASSERT_TRUE(stream.OpenFile("s.bin", "rb"));
  EXPECT_TRUE(stream.IsOpened());
  std::string out;
  ASSERT_TRUE(stream.ReadString(out, MAX_STRING_LENGTH));
  EXPECT_EQ(out, "abc");
  EXPECT_FALSE(stream.ReadString(out, MAX_STRING_LENGTH));
}

// The kind-tag record of disk streams.
class FlagPackFileTest : public FileSystemTest {};

TEST_F(FlagPackFileTest, CreatedPackKeepsItsContentsAndEndsWithTheCloseTag) {
  {
    CFlagPackFile stream;
    ASSERT_TRUE(stream.CreateFile("new.kap"));
    // Writes the first tag at once and keeps the second for closing. The last argument is an
    // offset from the current position, here 0.
    ASSERT_TRUE(stream.SetFlag(kOpenTag, kCloseTag, 0));
    // While open, the record on disk holds the open tag: a crash now leaves it there.
    EXPECT_EQ(Read("new.kap"), kOpenTag + '\0');
    EXPECT_EQ(stream.Tell(), 0);
    // SetFlag leaves the position at 0, so the caller has to step over the 36-byte record; writing
    // at once would overwrite the tag.
    ASSERT_EQ(stream.Seek(36, 0), 0);
    ASSERT_EQ(stream.Write("HEADER", 6), 6);
    stream.Close();
  }
  // Writing the close tag reopened the "wb+" stream without emptying it.
  EXPECT_EQ(Read("new.kap"), kCloseTag + '\0' + "HEADER");
}

TEST_F(FlagPackFileTest, TagAfterTheRecordJustReadAndTheDestructorClosing) {
  Write("old.kap", kCloseTag + '\0' + "rest of the pack");
  {
    CFlagPackFile stream;
    ASSERT_TRUE(stream.OpenFile("old.kap", "rb"));
    char record[36];
    ASSERT_EQ(stream.Read(36, record), 36);
    // The stream stands behind the record it just read, so -36 leads back to byte 0. The tag
    // reaches the disk although the stream was opened for reading only.
    ASSERT_TRUE(stream.SetFlag(kOpenTag, kCloseTag, -36));
    EXPECT_EQ(Read("old.kap"), kOpenTag + '\0' + "rest of the pack");
    // The stream goes on where it was, in its own mode.
    EXPECT_EQ(stream.Tell(), 36);
    char four[4];
    ASSERT_EQ(stream.Read(4, four), 4);
    EXPECT_EQ(std::string(four, 4), "rest");
  }
  // No Close was called: the destructor at the end of the scope wrote the closing tag.
  EXPECT_EQ(Read("old.kap"), kCloseTag + '\0' + "rest of the pack");
}

TEST_F(FlagPackFileTest, AReadOnlyPackIsMadeWritableForItsTag) {
  Write("ro.kap", std::string(36, 'x') + "data");
  MakeReadOnly("ro.kap");
  CFlagPackFile stream;
  ASSERT_TRUE(stream.OpenFile("ro.kap", "rb"));
  EXPECT_TRUE(stream.SetFlag(kOpenTag, kCloseTag, 0));
  EXPECT_EQ(Read("ro.kap"), kOpenTag + '\0' + "data");
}

TEST_F(FlagPackFileTest, PlainStreamsHaveNoTag) {
  CAnsiPackFile disk;
  ASSERT_TRUE(disk.CreateFile("plain.kap"));
  // A plain stream refuses the tag and writes nothing, so the file is still empty after closing.
  EXPECT_FALSE(disk.SetFlag(kOpenTag, kCloseTag, 0));
  CMemoryPackFile memory;
  EXPECT_FALSE(memory.SetFlag(kOpenTag, kCloseTag, 0));
  disk.Close();
  EXPECT_EQ(Read("plain.kap"), "");
}

// Memory streams.
class MemoryPackFileTest : public FileSystemTest {};

TEST_F(MemoryPackFileTest, GrowsInThreeSteps) {
  CMemoryPackFile stream;
  // The capacity jumps to the first step that holds the request: 1 gives 10240, 20000 gives
  // 1048576 and 2000000 gives 54428800. A request equal to the last step needs no growth.
  ASSERT_TRUE(stream.CheckMemory(1));
  EXPECT_EQ(stream.Capacity(), 10240u);
  ASSERT_TRUE(stream.CheckMemory(20000));
  EXPECT_EQ(stream.Capacity(), 1048576u);
  ASSERT_TRUE(stream.CheckMemory(2000000));
  EXPECT_EQ(stream.Capacity(), 54428800u);
  ASSERT_TRUE(stream.CheckMemory(54428800));
  EXPECT_EQ(stream.Capacity(), 54428800u);
  // Beyond a 32-bit stream: refused and logged.
  EXPECT_FALSE(stream.CheckMemory(int64_t{1} << 31));
  const auto lines = TakeLines();
  // Guards the back() calls below, which are undefined on an empty vector.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("function: CMemoryPackFile::CheckMemory"), std::string::npos);
  EXPECT_NE(lines.back().find("engine\\kalvestra\\sdk\\packet\\pack_file"), std::string::npos);
}

TEST_F(MemoryPackFileTest, SeekingPastTheEndLengthensTheData) {
  CMemoryPackFile stream;
  stream.Create("mem");
  stream.Write("abc", 3);
  // From the end at 3 this leads to 103, so the byte written next makes the data 104 long.
  ASSERT_EQ(stream.Seek(100, 2), 0);
  EXPECT_EQ(stream.Write("z", 1), 1);
  EXPECT_EQ(stream.GetSize(), 3 + 101);
  EXPECT_EQ(stream.Data()[50], 0);  // the bytes skipped are zero
  // A seek that would land before the start stops at 0 and still succeeds, while an unknown origin
  // such as 7 is refused with -1.
  EXPECT_EQ(stream.Seek(-1000, 1), 0);
  EXPECT_EQ(stream.Tell(), 0);
  EXPECT_EQ(stream.Seek(0, 7), -1);
  // Reads stop at the end of the data.
  char bytes[200];
  ASSERT_EQ(stream.Seek(100, 0), 0);
  // The data ends at 104, so a read of 200 from position 100 yields four bytes; the next one
  // yields 0 and no error value.
  EXPECT_EQ(stream.Read(200, bytes), 4);
  EXPECT_EQ(stream.Tell(), 104);
  EXPECT_EQ(stream.Read(1, bytes), 0);
  EXPECT_EQ(stream.Write(bytes, 0), 0);
}

TEST_F(MemoryPackFileTest, OpenReadsTheFileWholeAndTextModeDropsCarriageReturns) {
  // The explicit length cuts the literal's ninth character, so the file holds eight bytes.
  Write("text.txt", std::string("a\r\nb\xFFtail", 8));
  CMemoryPackFile stream;
  ASSERT_TRUE(stream.Open("text.txt", "rt"));
  EXPECT_EQ(stream.GetName(), "text.txt");
  EXPECT_EQ(stream.GetSize(), 8);
  char bytes[16] = {};
  // In text mode the carriage return is dropped and the 0xFF byte ends the text, leaving three
  // characters. The position still moves to 8, past the raw bytes.
  EXPECT_EQ(stream.Read(16, bytes), 3);
  EXPECT_STREQ(bytes, "a\nb");
  EXPECT_EQ(stream.Tell(), 8);

  CMemoryPackFile binary;
  ASSERT_TRUE(binary.Open("text.txt", "rb"));
  EXPECT_EQ(binary.Read(16, bytes), 8);
  // The memory stream never writes back.
  binary.Write("XX", 2);
  binary.Close();
  EXPECT_EQ(binary.GetSize(), 0);
  EXPECT_EQ(Read("text.txt"), std::string("a\r\nb\xFFtail", 8));
  EXPECT_FALSE(binary.Open("missing.txt", "rb"));
}

TEST_F(MemoryPackFileTest, AdoptTakesBytesOverAndReadBufferIsShared) {
  CByteBuffer bytes;
  ASSERT_TRUE(bytes.Reserve(8));
  std::memcpy(bytes.Data(), "12345678", 8);
  CMemoryPackFile stream;
  // Six of the eight bytes count as data, so "78" is never read. The buffer passed in is empty
  // afterwards, because the stream now owns its block.
  stream.Adopt("TempReadMemFile", bytes, 6);
  EXPECT_EQ(bytes.Data(), nullptr);
  EXPECT_EQ(stream.GetSize(), 6);
  char* text = nullptr;
  ASSERT_TRUE(stream.ReadBuffer(text, 4));
  EXPECT_STREQ(text, "1234");
  // Two bytes are left of the four asked for: the call fails, yet text holds them with a
  // terminator, just as on the disk stream.
  EXPECT_FALSE(stream.ReadBuffer(text, 4));
  EXPECT_STREQ(text, "56");
}

TEST_F(MemoryPackFileTest, StreamsOnTwoThreadsReadTheirOwnStrings) {
  // Two tables decoded at once, as when two packs open on two threads.
  std::atomic<int> ready{0};
  // Each thread fills and reads a stream of its own, so a wrong letter could come only from state
  // that ReadString shares between streams.
  auto reader = [&ready](char letter, bool& allRight) {
    CMemoryPackFile stream;
    stream.Create("table");
    const std::string text(1000, letter);
    for (int i = 0; i < 5000; ++i) {
      stream.Write(Le32(1000).data(), 4);
      stream.Write(text.data(), 1000);
    }
    stream.Seek(0, 0);
    allRight = true;
    std::string out;
    // Both start reading together.
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    // The result of the read comes before allRight in the condition, so all 5000 strings are read
    // even after a mismatch.
    for (int i = 0; i < 5000; ++i)
      allRight = stream.ReadString(out, MAX_STRING_LENGTH) && out == text && allRight;
  };
  bool aRight = false, bRight = false;
  std::thread a(reader, 'a', std::ref(aRight));
  std::thread b(reader, 'b', std::ref(bRight));
  a.join();
  b.join();
  EXPECT_TRUE(aRight);
  EXPECT_TRUE(bRight);
}

TEST_F(MemoryPackFileTest, FlagMemoryStreamWritesItsTagsInPlace) {
  CFlagMemoryPackFile stream;
  stream.Create("mem.kap");
  stream.Write(std::string(40, '.').data(), 40);
  // The stream stands at 40, so -40 puts the tag at byte 0. The position returns to 40 afterwards,
  // and byte 36, just behind the record, keeps its old value.
  ASSERT_TRUE(stream.SetFlag(kOpenTag, kCloseTag, -40));
  EXPECT_EQ(stream.Tell(), 40);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), 36), kOpenTag + '\0');
  EXPECT_EQ(stream.Data()[36], '.');
}

// The file functions reach the base's file system.
class EngineFileFunctions : public FileSystemTest {};

TEST_F(EngineFileFunctions, WritableDeleteAndTime) {
  Write("f.bin", "x");
  MakeReadOnly("f.bin");
  EXPECT_TRUE(MakeFileWritable("f.bin", 2));
  CAnsiFile file;
  // Opening for update proves that the file can really be written now, beyond what the return
  // value says.
  EXPECT_TRUE(file.Open("f.bin", "rb+"));
  // Closed before the deletion below, as Windows does not normally delete a file that is still
  // open.
  file.Close();
  EXPECT_GT(GetFileTimeViaEngine("f.bin"), 0);
  // A missing file gives -1, so a caller can tell it from a real time, which is above 0.
  EXPECT_EQ(GetFileTimeViaEngine("none.bin"), -1);
  EXPECT_TRUE(DeleteFileViaEngine("f.bin"));
  EXPECT_FALSE(Exists("f.bin"));
  EXPECT_TRUE(DeleteFileViaEngine("f.bin"));  // a missing file is no failure
}

}  // namespace
