/*
 * Checks where the image cache finds a picture and how long it keeps it. A name not yet cached is
 * looked for in the skin folder, then among the archive images, and otherwise gets the shared
 * default image. GetImageSurface answers from the cache when it can, while LoadImageSurface
 * searches again and replaces the entry.
 */
#include "render/image_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/device_2d_fixture.h"

namespace {

class ImageCacheTest : public RenderTest {
 protected:
  // The base has to run first, since skin files are read through its file system.
  void SetUp() override {
    RenderTest::SetUp();
    images.CreateDefaultImage();
    std::filesystem::create_directory("ucfile");
  }
  CImageCache images;
};

// An uncompressed 32-bit TGA of one pixel, stored as B, G, R, A.
std::string OnePixelTga(const char bgra[5]) {
  // The lengths are given because the header holds zero bytes, at which a plain conversion from a
  // C string would stop.
  return std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x20\x28", 18) + std::string(bgra, 4);
}

TEST_F(ImageCacheTest, TheDefaultImageIsOneMagentaPixel) {
  const CDevice2D* fallback = images.GetDefaultImage();
  ASSERT_EQ(fallback->GetWidth(), 1);
  ASSERT_EQ(fallback->GetHeight(), 1);
  EXPECT_EQ(fallback->PixelAt(0, 0), 0xFFFF00FFu);
}

TEST_F(ImageCacheTest, AMissingNameCachesTheDefaultImageWhichUnloadingKeeps) {
  EXPECT_FALSE(images.UcFileExists("missing.tga"));
  EXPECT_EQ(images.LoadImageSurface("missing.tga"), images.GetDefaultImage());
  // The failed load has cached the name with the default image, so the name now counts as
  // existing.
  EXPECT_TRUE(images.UcFileExists("missing.tga"));
  EXPECT_EQ(images.GetImageSurface("also.tga"), images.GetDefaultImage());
  images.UnloadImageSurface("missing.tga");
  EXPECT_FALSE(images.UcFileExists("missing.tga"));
  // Unloading drops only the name's entry; the default image is shared with other names and must
  // outlive it.
  EXPECT_EQ(images.GetImageSurface("also.tga")->PixelAt(0, 0), 0xFFFF00FFu);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ImageCacheTest, AnArchiveImageUnloadedCanBeLoadedAgain) {
  images.AddArchiveImage("skin.tga", SolidImage(2, 1, 0x10203040));
  EXPECT_TRUE(images.UcFileExists("skin.tga"));
  const CDevice2D* first = images.GetImageSurface("skin.tga");
  ASSERT_NE(first, images.GetDefaultImage());
  // R 0x10, G 0x20, B 0x30, A 0x40 is stored with alpha in the top byte.
  EXPECT_EQ(first->PixelAt(1, 0), 0x40102030u);
  images.UnloadImageSurface("skin.tga");
  // The archive image outlives its surface, so the surface can be built a second time.
  const CDevice2D* again = images.GetImageSurface("skin.tga");
  ASSERT_NE(again, images.GetDefaultImage());
  EXPECT_EQ(again->PixelAt(1, 0), 0x40102030u);
  EXPECT_NE(images.FindArchiveImage("skin.tga"), nullptr);
}

TEST_F(ImageCacheTest, AFileInTheSkinFolderWinsOverTheArchiveAndIsReadOnce) {
  WriteFile("ucfile/pic.tga", OnePixelTga("\x01\x02\x03\x04"));
  images.AddArchiveImage("pic.tga", SolidImage(1, 1, 0xAABBCCDD));
  EXPECT_TRUE(images.UcFileExists("pic.tga"));
  const CDevice2D* loaded = images.GetImageSurface("pic.tga");
  // The file's pixel, not the archive's 0xAABBCCDD, shows which source won.
  EXPECT_EQ(loaded->PixelAt(0, 0), 0x04030201u);
  std::filesystem::remove("ucfile/pic.tga");
  // With the file gone, the same pointer can only come from the cache.
  EXPECT_EQ(images.GetImageSurface("pic.tga"), loaded);
}

TEST_F(ImageCacheTest, LoadingANameAgainReplacesItsSurface) {
  images.AddArchiveImage("skin.tga", SolidImage(1, 1, 0x10203040));
  // Caches the archive's picture first, so the load below has an entry to replace.
  images.GetImageSurface("skin.tga");
  WriteFile("ucfile/skin.tga", OnePixelTga("\x01\x02\x03\x04"));
  EXPECT_EQ(images.LoadImageSurface("skin.tga")->PixelAt(0, 0), 0x04030201u);
  EXPECT_EQ(images.GetImageSurface("skin.tga")->PixelAt(0, 0), 0x04030201u);
}

TEST_F(ImageCacheTest, AnArchiveImageWithoutPixelsIsTheDefaultImage) {
  images.AddArchiveImage("empty.tga", std::make_unique<ka_base::KaImage>());
  EXPECT_EQ(images.GetImageSurface("empty.tga"), images.GetDefaultImage());
}

TEST_F(ImageCacheTest, ClearEmptiesEverything) {
  images.AddArchiveImage("skin.tga", SolidImage(1, 1, 0x10203040));
  images.GetImageSurface("skin.tga");
  images.GetImageSurface("missing.tga");
  images.Clear();
  // Clear drops the archive images too; otherwise this name would still be found.
  EXPECT_FALSE(images.UcFileExists("skin.tga"));
  EXPECT_FALSE(images.UcFileExists("missing.tga"));
  // The default image is emptied, yet its pointer can still be used.
  EXPECT_EQ(images.GetDefaultImage()->GetWidth(), 0);
}

}  // namespace
