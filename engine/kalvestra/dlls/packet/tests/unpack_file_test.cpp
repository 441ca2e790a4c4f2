// Entry views: both kinds checked against one table of reads, then what only one of them does.
#include "pack_format_fixture.h"

namespace pack_test {
namespace {

// Twenty distinct characters, so the text of a read shows exactly which positions it came from.
const std::string kContent = "0123456789abcdefghij";

// A view of kContent of either kind, with the record and stream it refers to.
struct ViewUnderTest {
  // The view keeps the addresses of entry and stream. Both are declared before it, so they are
  // destroyed after it.
  FileInfo entry;
  CMemoryPackFile stream;
  std::unique_ptr<CUnpackFile> view;

  explicit ViewUnderTest(bool map, const std::string& content = kContent) {
    entry.Name = "dir\\name";
    entry.OriginSize = static_cast<uint32_t>(content.size());
    entry.SizeInPack = entry.OriginSize;
    entry.WriteTime = 77;
    if (map) {
      // The entry's bytes sit between other bytes of the stream.
      stream.Create("views.kap");
      const std::string bytes = "before" + content + "after";
      stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
      // The length of "before", so position 0 of the view is the first byte of content.
      entry.Offset = 6;
      view = std::make_unique<CMapUnpackFile>(&stream, &entry);
    } else {
      CByteBuffer buffer;
      buffer.Reserve(content.size());
      if (!content.empty()) std::memcpy(buffer.Data(), content.data(), content.size());
      view = std::make_unique<CMemoryUnpackFile>(buffer, &entry);
    }
  }
};

struct ReadCase {
  int64_t seek;
  int origin;
  int32_t size;
  std::string expected;
};

class UnpackFileTest : public ::testing::TestWithParam<bool> {};

// Each case gets a fresh view, so origin 1 counts from position 0. With 20 bytes, {-4, 2, 10}
// starts at 16 and ends at min(26, 20), which gives "ghij".
TEST_P(UnpackFileTest, ReadsClampToTheContent) {
  for (const ReadCase& c : {ReadCase{0, 0, 5, "01234"}, ReadCase{-4, 2, 10, "ghij"}, ReadCase{18, 0, 100, "ij"},
                            ReadCase{20, 0, 1, ""}, ReadCase{1000, 0, 1, ""}, ReadCase{-1, 0, 5, ""},
                            ReadCase{0, 0, 0, ""}, ReadCase{0, 0, -5, ""}, ReadCase{0x7FFFFFFF, 0, 0x7FFFFFFF, ""},
                            ReadCase{5, 1, 3, "567"}}) {
    ViewUnderTest t(GetParam());
    // Seek succeeds even for -1 and 1000, because clamping is left to Read.
    ASSERT_TRUE(t.view->Seek(c.seek, c.origin));
    std::string got(c.size > 0 ? static_cast<size_t>(std::min(c.size, 64)) : 0, '\0');
    // The cap of 64 keeps the buffer small for huge sizes, yet passes 0 and -5 on to the view
    // unchanged.
    const int32_t n = t.view->Read(std::min(c.size, 64), got.data());
    EXPECT_EQ(got.substr(0, static_cast<size_t>(std::max(n, 0))), c.expected) << c.seek << " " << c.origin;
  }
}

TEST_P(UnpackFileTest, AnswersTheRecordsFields) {
  ViewUnderTest t(GetParam());
  EXPECT_EQ(t.view->GetName(), "dir\\name");
  EXPECT_EQ(t.view->GetSize(), 20u);
  EXPECT_EQ(t.view->GetSizeInPack(), 20u);
  EXPECT_EQ(t.view->GetWriteTime(), 77u);
  EXPECT_EQ(t.view->GetEntry(), &t.entry);
  // A refused origin leaves the position at 0, so the read of 3 bytes below ends at 3.
  EXPECT_FALSE(t.view->Seek(0, 3));
  t.view->Read(3, std::string(3, '\0').data());
  EXPECT_EQ(t.view->Tell(), 3);
}

TEST_P(UnpackFileTest, TakeContentAndReadAllDeliverTheWholeContent) {
  {
    ViewUnderTest t(GetParam());
    // The moved position must not matter: the content is still expected from its first byte.
    t.view->Seek(7, 0);
    std::unique_ptr<CByteBuffer> content(t.view->TakeContent());
    ASSERT_NE(content, nullptr);
    ASSERT_GE(content->Capacity(), 20u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(content->Data()), 20), kContent);
    // The size comes from the record, so it stands even after a memory view has given its buffer
    // away.
    EXPECT_EQ(t.view->GetSize(), 20u);
  }
  // A second view is needed because TakeContent leaves a memory view with nothing for ReadAll.
  ViewUnderTest t(GetParam());
  CByteBuffer out;
  // Smaller than the 20 bytes of content, so a map view has to grow it.
  out.Reserve(3);
  ASSERT_TRUE(t.view->ReadAll(out));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.Data()), 20), kContent);
}

TEST_P(UnpackFileTest, AnEmptyEntryHasNoContent) {
  ViewUnderTest t(GetParam(), "");
  EXPECT_EQ(t.view->GetSize(), 0u);
  char byte = 0;
  EXPECT_EQ(t.view->Read(1, &byte), 0);
  std::unique_ptr<CByteBuffer> content(t.view->TakeContent());
  // Empty content is still content: null is kept for a view that cannot deliver.
  ASSERT_NE(content, nullptr);
}

TEST_P(UnpackFileTest, ReadsLengthPrefixedStrings) {
  const std::string content = ByteWriter().Text("abc").Text(std::string("x\0y", 3)).Text("toolong").U32(50).Raw("short").bytes;
  ViewUnderTest t(GetParam(), content);
  std::string text;
  ASSERT_TRUE(t.view->ReadString(text, 1024));
  EXPECT_EQ(text, "abc");
  // The NUL cuts the text to "x", but the position moves past all three bytes; otherwise the next
  // length would be read from the wrong place.
  ASSERT_TRUE(t.view->ReadString(text, 1024));
  EXPECT_EQ(text, "x");
  EXPECT_FALSE(t.view->ReadString(text, 6));  // the length is above the maximum
  // Position 25 skips three prefixed strings and lands on the length 50, which only the 5 bytes of
  // "short" follow.
  t.view->Seek(4 + 3 + 4 + 3 + 4 + 7, 0);
  EXPECT_FALSE(t.view->ReadString(text, 1024));  // fewer bytes than its length
}

INSTANTIATE_TEST_SUITE_P(Views, UnpackFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Map" : "Memory"; });

TEST(MemoryUnpackFileTest, AfterTakeContentNothingIsLeftToRead) {
  ViewUnderTest t(false);
  delete t.view->TakeContent();
  char byte = 0;
  EXPECT_EQ(t.view->Read(1, &byte), 0);
  EXPECT_EQ(t.view->GetSize(), 20u);
  EXPECT_FALSE(t.view->Seek(0, 0));
  EXPECT_EQ(t.view->TakeContent(), nullptr);
}

TEST(MemoryUnpackFileTest, AViewWithoutARecordIsEmpty) {
  CByteBuffer buffer;
  buffer.Reserve(4);
  CMemoryUnpackFile view(buffer, nullptr);
  char bytes[4];
  // Without a record there is no content size, so the 4 bytes of the buffer stay out of reach.
  EXPECT_EQ(view.Read(4, bytes), 0);
  EXPECT_EQ(view.GetName(), "");
  EXPECT_EQ(view.GetSize(), 0u);
  EXPECT_EQ(view.GetWriteTime(), kNoWriteTime);
}

// A record whose OriginSize claims more than its stored bytes must not let the view read on into
// the bytes after them.
TEST(MapUnpackFileTest, NeverReadsPastTheEntrysOwnBytes) {
  ViewUnderTest t(true);
  // The view holds a pointer to the record, so this late change reaches it. Read then takes
  // min(25, 20) bytes and stops before "after".
  t.entry.OriginSize = 25;
  std::string got(25, '\0');
  EXPECT_EQ(t.view->Read(25, got.data()), 20);
  EXPECT_EQ(got.substr(0, 20), kContent);
  CByteBuffer out;
  // ReadAll asks for all 25 bytes and gets 20, which counts as failure; TakeContent relies on it
  // and answers null.
  EXPECT_FALSE(t.view->ReadAll(out));
  EXPECT_EQ(t.view->TakeContent(), nullptr);
}

TEST(MapUnpackFileTest, AViewWithoutAStreamCannotSeek) {
  FileInfo entry;
  CMapUnpackFile view(nullptr, &entry);
  EXPECT_FALSE(view.Seek(0, 0));
  char byte = 0;
  EXPECT_EQ(view.Read(1, &byte), 0);
}

}  // namespace
}  // namespace pack_test
