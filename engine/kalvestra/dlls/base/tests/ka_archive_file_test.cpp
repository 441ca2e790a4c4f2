/*
 * Checks the stdio-backed archive reader and writer against real files: positions after seeks,
 * byte counts, the error flag, and the exact lines logged on failure. The fixture supplies the
 * file helpers, the file system's byte counters and TakeLines, whose result is compared after each
 * failure and expected empty where nothing may be logged. An error, once raised, also makes the
 * later Close answer false.
 */
#include "ka_archive_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "ka_file_fixture.h"

namespace ka_base {
namespace {

using Lines = std::vector<std::string>;
using KaArchiveFileTest = FileSystemTest;

// The seeks run in sequence on one reader, so a case can depend on the one before: offset 3 from
// origin 1 gives 5 because the first case left the position at 2. Origin 7 is unknown and counts
// from the end, 10 - 4 = 6.
TEST_F(KaArchiveFileTest, TheReaderSeeksAndReadsWithinItsFile) {
  Write("f", "0123456789");
  std::FILE* stream = std::fopen("f", "rb");
  ASSERT_NE(stream, nullptr);
  std::fseek(stream, 4, SEEK_SET);
  KaArchiveFileReader reader(stream, 10);  // read from the start whatever the opener did
  EXPECT_TRUE(reader.IsLoading());
  EXPECT_EQ(reader.GetLength(), 10);
  char buffer[8] = {};
  EXPECT_EQ(reader.Serialize(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "012");
  struct Case {
    int32_t offset, origin, position;
  } seeks[] = {{2, 0, 2}, {3, 1, 5}, {-1, 2, 9}, {-4, 7, 6}, {0, 2, 10}};
  for (const Case& c : seeks) {
    reader.Seek(c.offset, c.origin);
    EXPECT_EQ(reader.Tell(), c.position) << c.offset << " " << c.origin;
  }
  // At the end a read answers 0, and a short read there is no error.
  EXPECT_TRUE(reader.IsEof());
  EXPECT_EQ(reader.Serialize(buffer, 8), 0);
  reader.Seek(7, 0);
  EXPECT_EQ(reader.Serialize(buffer, 8), 3);
  EXPECT_EQ(reader.Serialize(buffer, 0), 0);
  EXPECT_FALSE(reader.HasError());
  // Two reads delivered 3 bytes each; the read at the end and the one of zero bytes add nothing.
  EXPECT_EQ(fs.GetBytesRead(), 6);
  EXPECT_TRUE(TakeLines().empty());

  reader.Seek(-5, 0);
  EXPECT_TRUE(reader.HasError());
  // The refused seek leaves the position at 10, where the last read ended.
  EXPECT_EQ(reader.Tell(), 10);
  EXPECT_EQ(TakeLines(), Lines({"KaArchiveFileReader: Seek Failed -5/10: 10 0\n"}));
  EXPECT_FALSE(reader.Close());
  EXPECT_EQ(reader.Tell(), -1);
  EXPECT_EQ(reader.Serialize(buffer, 1), 0);
}

TEST_F(KaArchiveFileTest, TheWriterWritesSeeksAndClosesCleanly) {
  std::FILE* stream = std::fopen("w", "wb");
  ASSERT_NE(stream, nullptr);
  {
    KaArchiveFileWriter writer(stream);
    EXPECT_TRUE(writer.IsStoring());
    EXPECT_EQ(writer.GetLength(), -1);
    EXPECT_EQ(writer.Serialize(const_cast<char*>("abcdef"), 6), 6);
    writer.Seek(2, 0);
    EXPECT_EQ(writer.Tell(), 2);
    writer.Serialize(const_cast<char*>("XY"), 2);
    // The stream buffers its writes, so the file is compared only after a flush.
    writer.Flush();
    EXPECT_EQ(Read("w"), "abXYef");
    writer.Seek(-1, 0);
    EXPECT_TRUE(writer.HasError());
    EXPECT_EQ(TakeLines(), Lines({"KaArchiveFileReader: Seek Failed -1: 4 0\n"}));
    EXPECT_FALSE(writer.Close());  // the flag stays
    EXPECT_TRUE(TakeLines().empty());
  }
  // The counter adds up what was transferred, 6 + 2, although the file is only 6 bytes long.
  EXPECT_EQ(fs.GetBytesWritten(), 8);

  // Destroyed without Close: the stream is flushed and closed all the same.
  KaArchiveFileWriter* writer = new KaArchiveFileWriter(std::fopen("w2", "wb"));
  writer->Serialize(const_cast<char*>("kept"), 4);
  delete writer;
  EXPECT_EQ(Read("w2"), "kept");
}

TEST_F(KaArchiveFileTest, AWriterThatCannotWriteFailsItsClose) {
  Write("ro", "");
  // A stream opened for reading makes fwrite fail at once. The first Close reports that failure;
  // the second still answers false but logs nothing more.
  KaArchiveFileWriter writer(std::fopen("ro", "rb"));
  EXPECT_EQ(writer.Serialize(const_cast<char*>("abc"), 3), 0);
  EXPECT_TRUE(writer.HasError());
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(TakeLines(), Lines({"KaArchiveFileReader: fwrite Failed: Length=3 pError=1\n",
                                "KaArchiveFileReader: fclose Failed: pError=1\n"}));
  EXPECT_FALSE(writer.Close());
  EXPECT_TRUE(TakeLines().empty());
}

// Serialize still answers 3 here, so a caller learns of the loss only from Close.
TEST_F(KaArchiveFileTest, ALossOnTheWayToTheDiskIsAFailedClose) {
  // /dev/full takes writes into the stream's buffer and refuses them when they are flushed.
  std::FILE* stream = std::fopen("/dev/full", "wb");
  if (stream == nullptr) GTEST_SKIP() << "no /dev/full";
  KaArchiveFileWriter writer(stream);
  EXPECT_EQ(writer.Serialize(const_cast<char*>("abc"), 3), 3);
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(TakeLines(), Lines({"KaArchiveFileReader: fclose Failed: pError=1\n"}));
}

}  // namespace
}  // namespace ka_base
