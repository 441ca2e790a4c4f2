/*
 * Checks KaImage as its callers use it: choosing a format by name, loading, flipping, resetting,
 * and reading from disk or from a ZIP entry. Three small pictures built by hand serve as input, so
 * each expected pixel can be read off their bytes. Load and LoadFile set the loaded flag, while
 * Decode calls a decoder directly and does not, and several tests depend on that difference. The
 * file tests also read the logged lines, which show whether an open or a seek failed. The last
 * test works on KamImageInput itself, the buffered reader, with one source that can seek and one
 * that cannot.
 */
#include "math/kam_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ka_file_fixture.h"
#include "ka_unzip.h"
#include "ka_unzip_writer.h"
#include "ka_zip_file_reader.h"
#include "kam_image_fixture.h"
#include "math/kam_image_input.h"

namespace ka_base {
namespace {

// A 2 x 4 bottom-up 24-bit BMP: rows of B, G, R with two bytes of padding, the bottom row first.
std::string SmallBmp() {
  // Blue holds the number of the stored row and the other channels are 0. The top row of the
  // decoded picture therefore has blue 3 and the bottom row blue 0, which makes a flip visible.
  std::string rows;
  for (int r = 0; r < 4; ++r) rows += std::string{static_cast<char>(r), 0, 0, static_cast<char>(r), 0, 0, 0, 0};
  std::string out = "BM";
  Put32(out, 54 + 32);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, 2);
  Put32(out, 4);
  Put16(out, 1);
  Put16(out, 24);
  // The rest of the 54 header bytes: 30 are written above. Zeros here include the compression
  // field, meaning plain rows.
  out += std::string(24, '\0');
  return out + rows;
}

// A 32-bit BMP whose masks lie before a data offset with a gap, which a ZIP entry (no seeking)
// must still reach.
std::string MaskedBmp() {
  std::string out = "BM";
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 54 + 16 + 12);  // 16 bytes of something else, then the masks, then the data
  Put32(out, 40);
  Put32(out, 1);
  Put32(out, -4);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 3);
  out += std::string(20, '\0');
  // Filler where masks would sit if they directly followed the headers. A loader that looked there
  // would pick up 0x5A bytes and get the colours wrong.
  out += std::string(16, '\x5A');
  // Red is the lowest byte, so the pixel 0x01030201 decodes to 1, 2, 3 with alpha 1.
  for (uint32_t mask : {0x000000FFu, 0x0000FF00u, 0x00FF0000u}) Put32(out, mask);
  for (uint32_t pixel : {0x01030201u, 0x02060504u, 0x03090807u, 0x040C0B0Au}) Put32(out, pixel);
  return out;
}

// A 2 x 1 top-down 32-bit TGA.
std::string SmallTga() {
  // An 18-byte header of zeros with only the needed fields set: type 2 is uncompressed true
  // colour, and 0x28 in the last byte means top row first with 8 bits of alpha. Pixels are stored
  // as B, G, R, A.
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = 2;
  out[14] = 1;
  out[16] = 32;
  out[17] = 0x28;
  return out + std::string{1, 2, 3, 4, 5, 6, 7, 8};
}

TEST(ImageFormat, TheExtensionChoosesTheFormatAndAnyOtherIsBmp) {
  // Case does not matter, but the ending must be exactly the known one: photo.jpeg and a name that
  // goes on after .tga fall back to BMP, as does a null name.
  struct Case {
    const char* name;
    int32_t format;
  } cases[] = {
      {"ui\\frame.dds", KaImage::kFormatDDS}, {"A.BMP", KaImage::kFormatBMP},   {"x.tga", KaImage::kFormatTGA},
      {"y.JpG", KaImage::kFormatJPG},         {"logo.png", KaImage::kFormatBMP}, {"photo.jpeg", KaImage::kFormatBMP},
      {"noextension", KaImage::kFormatBMP},   {"dir.tga\\", KaImage::kFormatBMP}, {nullptr, KaImage::kFormatBMP},
  };
  for (const Case& c : cases) EXPECT_EQ(KaImage::GetFormatFromName(c.name), c.format) << (c.name ? c.name : "null");
}

TEST(ImageFlip, OnlyALoadedOrForcedUncompressedImageIsFlipped) {
  KaImage image;
  KaBytesArchive archive(SmallBmp());
  ASSERT_TRUE(image.Load("a.bmp", &archive));
  EXPECT_TRUE(image.IsLoaded());
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{0, 0, 3, 255}));
  image.FlipVertical(false);
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(image, 0, 3), (Rgba{0, 0, 3, 255}));
  // Compressed wins over force: the picture keeps the order left by the first flip.
  image.SetCompressed(true);
  image.FlipVertical(true);
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{0, 0, 0, 255}));
  image.SetCompressed(false);

  KaImage unloaded;
  // The decoder fills in the pixels without setting the loaded flag, so the flip below does
  // nothing until it is forced.
  ASSERT_TRUE(Decode(kaLoadImageBMP, SmallBmp(), unloaded));
  unloaded.FlipVertical(false);
  EXPECT_EQ(PixelAt(unloaded, 0, 0), (Rgba{0, 0, 3, 255}));
  unloaded.FlipVertical(true);
  EXPECT_EQ(PixelAt(unloaded, 0, 0), (Rgba{0, 0, 0, 255}));
}

TEST(ImageLoad, ARefusedFileFreesThePixelsAndLeavesTheLoadedFlag) {
  KaImage image;
  KaBytesArchive good(SmallTga());
  ASSERT_TRUE(image.Load("a.tga", &good));
  ASSERT_TRUE(image.IsLoaded());
  // 20 of 26 bytes leave the header whole and cut the first pixel in half.
  KaBytesArchive bad(SmallTga().substr(0, 20));
  EXPECT_FALSE(image.Load("a.tga", &bad));
  // The flag still stands from the first load although the pixels are gone. Whether a reload
  // worked has to be taken from the result of Load or from GetPixels; only Init clears the flag.
  EXPECT_TRUE(image.IsLoaded());
  EXPECT_EQ(image.GetPixels(), nullptr);
  EXPECT_EQ(image.GetDataSize(), 0u);
  EXPECT_FALSE(image.Load("a.tga", nullptr));
  image.Init();
  EXPECT_FALSE(image.IsLoaded());
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetMipmapCount(), 1);
}

class ImageFileTest : public FileSystemTest {};

TEST_F(ImageFileTest, LoadFileOpensThroughTheBaseFileSystem) {
  std::filesystem::create_directories("Skin");
  Write("Skin/Bar.tga", SmallTga());
  KaImage image;
  // The name differs from the one written in case and in its separator, and must still be found.
  ASSERT_TRUE(image.LoadFile("skin\\bar.TGA"));
  EXPECT_TRUE(image.IsLoaded());
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgba{7, 6, 5, 8}));
  EXPECT_EQ(kaGetOpeningFiles(), 0);  // the archive was given back
  // Drops the lines logged so far, so that the comparison below sees only the failed open.
  TakeLines();
  KaImage missing;
  EXPECT_FALSE(missing.LoadFile("skin\\none.tga"));
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"KaFile: File open failed: skin\\none.tga\n"});
  EXPECT_FALSE(missing.LoadFile(nullptr));
}

TEST_F(ImageFileTest, EveryFormatLoadsFromAZipEntryThatCannotSeek) {
  ASSERT_TRUE(WriteZip("skin.kap", {{"masked.bmp", MaskedBmp()}, {"bar.tga", SmallTga()}, {"flat.bmp", SmallBmp()}}));
  KaUnzip zip("skin.kap");
  for (const char* name : {"masked.bmp", "bar.tga", "flat.bmp"}) {
    KaZipFileReader* entry = zip.OpenEntry(name);
    ASSERT_NE(entry, nullptr) << name;
    KaImage image;
    EXPECT_TRUE(image.Load(name, entry)) << name;
    // The entry is closed while zip still holds it, and only then handed back with CloseEntry.
    EXPECT_TRUE(entry->Close()) << name;
    zip.CloseEntry(entry);
    if (std::string(name) == "masked.bmp") {
      EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{1, 2, 3, 1}));
      EXPECT_EQ(PixelAt(image, 0, 3), (Rgba{10, 11, 12, 4}));
    }
  }
  // Nothing in these formats needs to go back; no seek was asked for.
  for (const std::string& line : TakeLines()) EXPECT_EQ(line.find("Seek"), std::string::npos) << line;
}

TEST_F(ImageFileTest, TheDecodersInputGoesBackBySeekingOnlyWhereItMust) {
  std::string bytes(200 * 1024, '\0');
  // i * 7 alone would repeat every 256 bytes; adding i / 251 shifts the pattern, so a read from
  // the wrong place is likely to give another value.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  // Returns -1 when the read fails, which no byte value can be mistaken for.
  const auto next = [](KamImageInput& input) {
    uint8_t byte = 0;
    return input.Read(&byte, 1) ? static_cast<int>(byte) : -1;
  };
  std::string skipped(150 * 1024, '\0');

  // A memory archive seeks back when the bytes are no longer buffered.
  KaBytesArchive memory(bytes);
  KamImageInput fromMemory(memory);
  ASSERT_TRUE(fromMemory.Read(skipped.data(), skipped.size()));
  ASSERT_TRUE(fromMemory.SkipTo(10));
  EXPECT_EQ(next(fromMemory), static_cast<uint8_t>(bytes[10]));
  EXPECT_FALSE(fromMemory.SkipTo(bytes.size() + 1));  // beyond the end: refused before reading

  ASSERT_TRUE(WriteZip("data.zip", {{"data.bin", bytes}}));
  KaUnzip zip("data.zip");
  KaZipFileReader* entry = zip.OpenEntry("data.bin");
  ASSERT_NE(entry, nullptr);
  {
    // The inner scope ends the input before CloseEntry takes back the entry it reads from.
    KamImageInput fromEntry(*entry);
    // Back inside what is buffered needs no seek, forward needs none either.
    ASSERT_TRUE(fromEntry.SkipTo(100));
    EXPECT_EQ(next(fromEntry), static_cast<uint8_t>(bytes[100]));
    ASSERT_TRUE(fromEntry.SkipTo(5));
    EXPECT_EQ(next(fromEntry), static_cast<uint8_t>(bytes[5]));
    ASSERT_TRUE(fromEntry.SkipTo(140 * 1024));
    EXPECT_EQ(next(fromEntry), static_cast<uint8_t>(bytes[140 * 1024]));
    // Clears the log so that the only line left to compare comes from the refused seek.
    TakeLines();
    // Further back, the entry cannot seek: the input fails and stays failed.
    EXPECT_FALSE(fromEntry.SkipTo(10));
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"KaZipFileReader: No Seek Function\n"});
    EXPECT_EQ(next(fromEntry), -1);
  }
  zip.CloseEntry(entry);
}

}  // namespace
}  // namespace ka_base
