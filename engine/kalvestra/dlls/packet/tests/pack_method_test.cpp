// The seven storage methods inside a pack: what each stores, what it digests and records, how it
// reads back, and how it refuses records whose sizes do not match their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "block_buffer.h"
#include "compress.h"
#include "ka_md5.h"
#include "normal_pack.h"
#include "pack_codec_bytes.h"
#include "unpack_file.h"

namespace {

using namespace pack_test;

// A fresh pack in memory, its header after a 36-byte tag record as every pack has it.
class PackMethodTest : public testing::TestWithParam<uint32_t> {
 protected:
  // The order matters: the tag record goes into the stream before the pack takes it over, and
  // Create() runs last, when the stream stands at byte 36 and the method list is filled.
  void SetUp() override {
    owned = CreateStorageMethods();
    for (auto& method : owned) methods.push_back(method.get());
    stream = new CMemoryPackFile;
    ASSERT_TRUE(stream->CreateFile("methods.kap"));
    const Bytes record(36, 0);
    ASSERT_EQ(stream->Write(record.data(), 36), 36);
    pack.AttachFile(stream, &methods);
    ASSERT_TRUE(pack.Create());
  }

  // Precondition: id is 1 to 7. FindCompress returns null for an id it does not know, and the
  // result is dereferenced here without a check.
  CCompress& Method(uint32_t id) { return *FindCompress(methods, id, 0); }

  // The stored bytes of an entry as they lie in the stream.
  Bytes Stored(const FileInfo& entry) const {
    // The bytes are copied out as [Offset, Offset + SizeInPack), so a later write to the stream
    // cannot change what a test compares.
    return Bytes(stream->Data() + entry.Offset, stream->Data() + entry.Offset + entry.SizeInPack);
  }

  // A record whose stored bytes are given, as another program may have written them.
  FileInfo HandWritten(const Bytes& stored, uint32_t originSize, uint32_t mode) {
    FileInfo entry;
    // WriteStoredData puts the bytes down without encoding them. The original size and the method
    // are filled in afterwards, because the stored bytes alone do not say what they decode to.
    EXPECT_TRUE(pack.WriteStoredData(stored.data(), static_cast<uint32_t>(stored.size()), &entry));
    entry.OriginSize = originSize;
    entry.CompressMode = mode;
    return entry;
  }

  // Reads through ReadEntry into exactly OriginSize bytes of heap, so any write past them is caught.
  bool ReadExact(CCompress& method, FileInfo& entry, Bytes& out) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[entry.OriginSize + 1]);
    const bool ok = method.ReadEntry(pack, buffer.get(), entry);
    // A failed read gives an empty result, so bytes a decoder wrote before it gave up never reach
    // a comparison.
    out.assign(buffer.get(), buffer.get() + (ok ? entry.OriginSize : 0));
    return ok;
  }

  // Expects a view that still stands at its start: a single Read asks for GetSize() bytes and has
  // to deliver them all. For an empty view it asks for 0 bytes and expects 0 back.
  static Bytes ViewContent(CUnpackFile& view) {
    Bytes content(view.GetSize());
    EXPECT_EQ(view.Read(static_cast<int32_t>(content.size()), content.data()),
              static_cast<int32_t>(content.size()));
    return content;
  }

  static Bytes Digest(const Bytes& content) {
    ka_base::KaMD5 md5;
    md5.Update(content.data(), content.size());
    md5.Final();
    // The digest is fetched after Final() and copied into a Bytes, since md5 is a local that ends
    // with this function.
    const uint8_t* d = md5.GetDigest();
    return Bytes(d, d + 16);
  }

  // Members are destroyed in reverse order, so the pack goes first, while the list it was given
  // and the method objects behind that list still exist. Keep owned and methods declared above
  // pack.
  std::vector<std::unique_ptr<CCompress>> owned;
  CCompressList methods;
  CMemoryPackFile* stream = nullptr;  // owned by the pack
  CNormalPack pack;
};

TEST(StorageMethods, SevenMethodsInIdOrderFoundByModeAndVersion) {
  auto owned = CreateStorageMethods();
  CCompressList list;
  for (auto& method : owned) list.push_back(method.get());
  // Stops the test if the count is wrong, because the loop below indexes list[id - 1] up to 6.
  ASSERT_EQ(list.size(), 7u);
  for (uint32_t id = 1; id <= 7; ++id) {
    EXPECT_EQ(list[id - 1]->GetMode(), id);
    EXPECT_EQ(list[id - 1]->GetVersion(), 0u);
    EXPECT_EQ(FindCompress(list, id, 0), list[id - 1]);
    // The version has to match as well as the id: id 3 with version 1 finds nothing, although
    // method 3 exists.
    EXPECT_EQ(FindCompress(list, id, 1), nullptr);
  }
  EXPECT_EQ(FindCompress(list, 0, 0), nullptr);
  EXPECT_EQ(FindCompress(list, 8, 0), nullptr);
}

TEST_P(PackMethodTest, StoresReadsAndDigestsEveryContent) {
  CCompress& method = Method(GetParam());
  // The sizes cover empty input, whole eight-byte blocks (8, 16, 64), one byte beyond them (17,
  // 65), and 70000, which does not fit in 16 bits.
  for (size_t size : {0, 1, 8, 16, 17, 64, 65, 4096, 70000}) {
    // Random bytes hardly compress and text does, so the stored form is tried both where packing
    // gains little and where it gains much.
    for (const Bytes& content : {RandomBytes(size, 3), TextBytes(size)}) {
      FileInfo entry;
      // Set before the write to show that WriteData fills in the sizes, method and digest but
      // leaves the caller's time alone.
      entry.WriteTime = 1234;
      ASSERT_TRUE(method.WriteData(pack, content.data(), static_cast<uint32_t>(size), entry)) << size;
      EXPECT_EQ(entry.OriginSize, size);
      EXPECT_EQ(entry.CompressMode, GetParam());
      EXPECT_EQ(entry.CompressVersion, 0u);
      EXPECT_EQ(entry.WriteTime, 1234u);
      EXPECT_EQ(Bytes(entry.MD5, entry.MD5 + 16), Digest(content));
      // Method 1 stores the content unchanged, so its stored bytes can be compared directly. The
      // others are judged here by what they read back.
      if (GetParam() == 1) {
        EXPECT_EQ(Stored(entry), content);
      }
      Bytes back;
      ASSERT_TRUE(ReadExact(method, entry, back)) << size;
      EXPECT_EQ(back, content);
      std::unique_ptr<CUnpackFile> view(method.OpenEntry(pack, entry));
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->GetSize(), size);
      EXPECT_EQ(ViewContent(*view), content);
    }
  }
}

TEST_P(PackMethodTest, AMismatchedOriginalSizeIsAFailedRead) {
  CCompress& method = Method(GetParam());
  const Bytes content = TextBytes(3000);
  FileInfo entry;
  ASSERT_TRUE(method.WriteData(pack, content.data(), 3000, entry));
  // One byte too few, one too many, and none at all for a content of 3000 bytes. A decoder that
  // merely stopped at the claimed size would wrongly accept 2999.
  for (uint32_t claimed : {2999u, 3001u, 0u}) {
    FileInfo lying = entry;
    lying.OriginSize = claimed;
    Bytes back;
    EXPECT_FALSE(ReadExact(method, lying, back)) << claimed;
    // Opening a view is held to the size check for methods 2 to 7 only; for method 1 the test
    // makes no claim about OpenEntry.
    if (GetParam() != 1) {
      EXPECT_EQ(method.OpenEntry(pack, lying), nullptr) << claimed;
    }
  }
}

TEST_P(PackMethodTest, SizesBeyondTheStoredBytesAreRefusedBeforeAllocating) {
  CCompress& method = Method(GetParam());
  FileInfo entry;
  ASSERT_TRUE(method.WriteData(pack, "abcdefgh", 8, entry));
  FileInfo huge = entry;
  huge.OriginSize = 0xFFFFFFF0u;
  Bytes back;
  // back is empty and offers no room, so the refusal has to come before the first byte is written.
  EXPECT_FALSE(method.ReadEntry(pack, back.data(), huge));
  if (GetParam() != 1) {
    EXPECT_EQ(method.OpenEntry(pack, huge), nullptr);
  }
  FileInfo outside = entry;
  // The two sizes agree with each other and still fit a signed 32-bit number, so for content
  // stored as it is, comparing them finds nothing wrong. What must refuse the entry is that its
  // area runs far past the end of the stream.
  outside.SizeInPack = 0x7FFFFF00u;
  outside.OriginSize = 0x7FFFFF00u;
  EXPECT_FALSE(method.ReadEntry(pack, back.data(), outside));
  if (GetParam() != 1) {
    EXPECT_EQ(method.OpenEntry(pack, outside), nullptr);
  }
}

TEST_P(PackMethodTest, WritesTheUnreadBytesOfTheBlockBufferAndDrainsIt) {
  CCompress& method = Method(GetParam());
  CBlockBuffer blocks;
  // Ten bytes of b lie before the kBlockSize mark and 490 after it, so the method has to carry its
  // encoding and its digest across a block boundary.
  const Bytes a = TextBytes(CBlockBuffer::kBlockSize - 10), b = RandomBytes(500, 9);
  ASSERT_TRUE(blocks.Append(a.data(), a.size()));
  ASSERT_TRUE(blocks.Append(b.data(), b.size()));
  FileInfo entry;
  ASSERT_TRUE(method.WriteBlocks(pack, blocks, entry));
  EXPECT_EQ(blocks.UnreadSize(), 0u);
  // The expected content is a followed by b as one run of bytes, without a trace of where the
  // block ended.
  Bytes content = a;
  content.insert(content.end(), b.begin(), b.end());
  EXPECT_EQ(entry.OriginSize, content.size());
  EXPECT_EQ(Bytes(entry.MD5, entry.MD5 + 16), Digest(content));
  Bytes back;
  ASSERT_TRUE(ReadExact(method, entry, back));
  EXPECT_EQ(back, content);
}

TEST_P(PackMethodTest, WritesTheWholeContentOfAView) {
  const Bytes content = TextBytes(10000);
  FileInfo source;
  // The source is always stored by method 3, whatever method is under test, so the copy has to be
  // made from the decoded content and not from the stored bytes.
  ASSERT_TRUE(Method(3).WriteData(pack, content.data(), 10000, source));
  std::unique_ptr<CUnpackFile> view(Method(3).OpenEntry(pack, source));
  ASSERT_NE(view, nullptr);
  view->Seek(100, 0);  // the whole content is copied, wherever the view stood
  FileInfo copy;
  ASSERT_TRUE(Method(GetParam()).WriteStream(pack, *view, copy));
  EXPECT_EQ(copy.OriginSize, 10000u);
  EXPECT_EQ(Bytes(copy.MD5, copy.MD5 + 16), Digest(content));
  Bytes back;
  ASSERT_TRUE(ReadExact(Method(GetParam()), copy, back));
  EXPECT_EQ(back, content);
}

TEST_P(PackMethodTest, TwoThreadsReadingThroughOneMethodGetTheirOwnEntries) {
  CCompress& method = Method(GetParam());
  const Bytes first = TextBytes(50000), second = RandomBytes(50000, 4);
  FileInfo a, b;
  ASSERT_TRUE(method.WriteData(pack, first.data(), 50000, a));
  ASSERT_TRUE(method.WriteData(pack, second.data(), 50000, b));
  // Even rounds go through ReadEntry and odd ones through OpenEntry, 75 of each. The threads share
  // the method, the pack and its stream; the entry, the out buffer and the result flag belong to
  // one thread.
  auto reader = [&](FileInfo& entry, const Bytes& content, bool& allRight) {
    allRight = true;
    Bytes out(content.size());
    for (int i = 0; i < 150; ++i) {
      if (i % 2 == 0) {
        // allRight stands last in the condition, so the read still runs after a failure, and one
        // wrong round keeps the flag false to the end.
        allRight = method.ReadEntry(pack, out.data(), entry) && out == content && allRight;
      } else {
        std::unique_ptr<CUnpackFile> view(method.OpenEntry(pack, entry));
        allRight = view != nullptr && ViewContent(*view) == content && allRight;
      }
    }
  };
  bool firstRight = false, secondRight = false;
  std::thread one(reader, std::ref(a), std::cref(first), std::ref(firstRight));
  std::thread two(reader, std::ref(b), std::cref(second), std::ref(secondRight));
  // Both threads are joined before the flags are read; until then the threads may still write
  // them.
  one.join();
  two.join();
  EXPECT_TRUE(firstRight);
  EXPECT_TRUE(secondRight);
}

// Range leaves out its end, so this runs methods 1 to 7.
INSTANTIATE_TEST_SUITE_P(AllMethods, PackMethodTest, testing::Range(1u, 8u));

// Stored forms another program wrote, placed into the pack by hand.
class HandWrittenEntries : public PackMethodTest {};

// The fixture is parameterised but these are plain TEST_F tests, so GetParam() has no value here
// and each method is named by its id.
TEST_F(HandWrittenEntries, EachMethodReadsItsStoredForm) {
  const Bytes sixteen = BytesOf("0123456789abcdef");
  // Fourteen bytes make one whole eight-byte block and six bytes over. In the case of method 5 the
  // first block is enciphered and the six stay as they are.
  const Bytes zlibAbc = {0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c', 0x02, 0x4D, 0x01, 0x27};
  Bytes chained = sixteen;  // two blocks: the second, ending at the end, is copied as it is
  struct Case {
    uint32_t mode;
    Bytes stored;
    Bytes content;
  } cases[] = {
      {1, BytesOf("plain"), BytesOf("plain")},
      {2, {0x14, 'a', 'b', 'c', 0x11, 0x00, 0x00}, BytesOf("abc")},
      {3, zlibAbc, BytesOf("abc")},
      {4, {0x14, 'a', 'b', 'c', 0x11, 0x00, 0x00}, BytesOf("abc")},
      {5, EncipherBlocksAt(zlibAbc, {0}, KeyOfCodec(5)), BytesOf("abc")},
      {6, EncipherBlocksAt(sixteen, {0}, KeyOfCodec(6)), sixteen},
      {7, EncipherBlocksAt(chained, {0}, KeyOfCodec(7)), sixteen},
  };
  for (Case& c : cases) {
    // The size passed is that of the decoded content: method 2 gets 3 for its seven stored bytes.
    FileInfo entry = HandWritten(c.stored, static_cast<uint32_t>(c.content.size()), c.mode);
    Bytes back;
    ASSERT_TRUE(ReadExact(Method(c.mode), entry, back)) << "method " << c.mode;
    EXPECT_EQ(back, c.content) << "method " << c.mode;
    std::unique_ptr<CUnpackFile> view(Method(c.mode).OpenEntry(pack, entry));
    ASSERT_NE(view, nullptr) << "method " << c.mode;
    EXPECT_EQ(ViewContent(*view), c.content) << "method " << c.mode;
  }
}

TEST_F(HandWrittenEntries, TheMethodsWriteTheseFormsToo) {
  const Bytes sixteen = BytesOf("0123456789abcdef");
  FileInfo entry;
  ASSERT_TRUE(Method(6).WriteData(pack, sixteen.data(), 16, entry));
  // The expected bytes are built the same way as in the reading test above, so writer and reader
  // are tied to one stored form and cannot drift together unnoticed.
  EXPECT_EQ(Stored(entry), EncipherBlocksAt(sixteen, {0}, KeyOfCodec(6)));
  ASSERT_TRUE(Method(7).WriteData(pack, sixteen.data(), 16, entry));
  EXPECT_EQ(Stored(entry), EncipherBlocksAt(sixteen, {0}, KeyOfCodec(7)));
  ASSERT_TRUE(Method(2).WriteData(pack, "abc", 3, entry));
  EXPECT_EQ(Stored(entry), (Bytes{0x14, 'a', 'b', 'c', 0x11, 0x00, 0x00}));
  // The digest of "abc" (RFC 1321's test suite).
  const Bytes abcDigest = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                           0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  // The entry was last filled by method 2, so this shows that the digest covers the three original
  // bytes and not the seven stored ones.
  EXPECT_EQ(Bytes(entry.MD5, entry.MD5 + 16), abcDigest);
}

}  // namespace
