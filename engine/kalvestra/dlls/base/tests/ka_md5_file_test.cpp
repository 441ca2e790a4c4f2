// Digests of files read through the engine's file system: MD5File, KaMD5::DigestFile and the
// disk file system's GetFileMD5, which share one reading loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ka_file_fixture.h"
#include "ka_md5.h"

namespace ka_base {
namespace {

using Lines = std::vector<std::string>;

std::string Hex(const uint8_t* digest) {
  std::string hex;
  char two[3];
  for (int i = 0; i < kMD5DigestSize; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

std::string HexOf(const KaMD5& md5) { return Hex(md5.GetDigest()); }

std::string DigestOfBytes(const std::string& bytes) {
  KaMD5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return HexOf(md5);
}

std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

const char kAbc[] = "900150983cd24fb0d6963f7d28e17f72";
const char kEmpty[] = "d41d8cd98f00b204e9800998ecf8427e";

// A disk file system whose files lose all but their first keep bytes the moment they are opened,
// as a file does that another program cuts while it is being digested: the archive still tells
// the length the file had when it opened, and then delivers fewer bytes.
class CuttingFileSystem : public KaFileAnsi {
 public:
  explicit CuttingFileSystem(std::uintmax_t keep) : m_keep(keep) {}
  ~CuttingFileSystem() override { Shutdown(); }
  KaArchive* OpenRead(const char* name, uint32_t flags) override {
    KaArchive* archive = KaFileAnsi::OpenRead(name, flags);
    if (archive != nullptr) std::filesystem::resize_file(name, m_keep);
    return archive;
  }

 private:
  std::uintmax_t m_keep;
};

class MD5FileTest : public FileSystemTest {};

TEST_F(MD5FileTest, DigestsWhatTheFileHolds) {
  // Around the 10,240-byte block the files are read in, and several blocks with a short tail.
  const struct {
    std::string bytes;
    std::string hex;
  } cases[] = {
      {"abc", kAbc},
      {"", kEmpty},
      {Pattern(10239), DigestOfBytes(Pattern(10239))},
      {Pattern(10240), DigestOfBytes(Pattern(10240))},
      {Pattern(10241), DigestOfBytes(Pattern(10241))},
      {Pattern(25000), "8c9a20b9525fef62ab578b2bcf54f9e9"},
  };
  for (const auto& c : cases) {
    Write("file.dat", c.bytes);
    uint8_t digest[kMD5DigestSize] = {};
    ASSERT_TRUE(MD5File("file.dat", digest)) << c.bytes.size() << " bytes";
    EXPECT_EQ(Hex(digest), c.hex) << c.bytes.size() << " bytes";

    uint8_t throughFs[kMD5DigestSize] = {};
    ASSERT_TRUE(fs.GetFileMD5("file.dat", throughFs));
    EXPECT_EQ(Hex(throughFs), c.hex) << c.bytes.size() << " bytes";

    KaMD5 md5;
    ASSERT_TRUE(md5.DigestFile("FILE.DAT"));  // a Windows name, matched as the file system does
    EXPECT_EQ(HexOf(md5), c.hex) << c.bytes.size() << " bytes";
  }
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_EQ(kaGetOpeningFiles(), 0);
}

TEST_F(MD5FileTest, MissingFileFailsAndIsLoggedByTheFileSystem) {
  uint8_t digest[kMD5DigestSize];
  std::memset(digest, 0xAB, sizeof digest);
  EXPECT_FALSE(MD5File("missing.dat", digest));
  EXPECT_EQ(digest[0], 0xAB);
  EXPECT_FALSE(MD5File(nullptr, digest));

  KaMD5 md5;
  md5.Update("abc", 3);
  md5.Final();
  EXPECT_FALSE(md5.DigestFile("missing.dat"));
  EXPECT_EQ(HexOf(md5), kAbc);  // the digest before stays
  EXPECT_EQ(TakeLines(),
            Lines({"KaFile: File open failed: missing.dat\n", "KaFile: File open failed: missing.dat\n"}));
}

TEST_F(MD5FileTest, FileCutWhileBeingReadFails) {
  // Cut inside the first block, at its end, inside the second block, one byte short.
  for (std::uintmax_t keep : {0, 100, 10240, 20000, 24999}) {
    CuttingFileSystem cutting(keep);
    uint8_t digest[kMD5DigestSize] = {};

    Write("file.dat", Pattern(25000));
    kaSetBaseFileSystem(&cutting);
    EXPECT_FALSE(MD5File("file.dat", digest)) << "cut to " << keep;
    kaSetBaseFileSystem(&fs);
    EXPECT_EQ(Hex(digest), std::string(32, '0')) << "cut to " << keep;

    Write("file.dat", Pattern(25000));
    EXPECT_FALSE(cutting.GetFileMD5("file.dat", digest)) << "cut to " << keep;

    Write("file.dat", Pattern(25000));
    KaMD5 md5;
    EXPECT_FALSE(md5.DigestFile(cutting, "file.dat")) << "cut to " << keep;
    EXPECT_EQ(kaGetOpeningFiles(), 0) << "the archive is given back";
  }
  EXPECT_TRUE(TakeLines().empty());  // an early end is no read error of the stream
}

TEST_F(MD5FileTest, WithoutABaseFileSystemTheDiskIsRead) {
  Write("abc", "abc");
  kaSetBaseFileSystem(nullptr);
  uint8_t digest[kMD5DigestSize] = {};
  ASSERT_TRUE(MD5File("abc", digest));
  EXPECT_EQ(Hex(digest), kAbc);
}

}  // namespace
}  // namespace ka_base
