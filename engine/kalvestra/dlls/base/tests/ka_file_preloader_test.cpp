/*
 * Checks that a registered preloader answers an open before the disk does, that a cache-bypassing
 * open never asks it, and that shutting down the file system stops and deletes it. The fake
 * preloader gives out one in-memory archive, once, and counts how often it is asked, so the count
 * shows which route served each open.
 */
#include "ka_file_preloader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ka_bytes_archive.h"
#include "ka_file_fixture.h"

namespace ka_base {
namespace {

// Has one file read ahead, and tells the test what became of it.
class OneFilePreloader : public KaFilePreloader {
 public:
  explicit OneFilePreloader(bool& stoppedAndDeleted) : gone(stoppedAndDeleted) {}
  // Copies stopped instead of storing true, so the test's flag also proves that Stop ran before
  // the deletion.
  ~OneFilePreloader() override { gone = stopped; }
  KaArchive* TakeFinished(const char* name) override {
    ++asked;
    if (strcmp(name, "ahead.dat") != 0 || taken) return nullptr;
    taken = true;
    return new KaBytesArchive("pl");
  }
  void Stop() override { stopped = true; }

  int asked = 0;

 private:
  bool& gone;
  bool taken = false;
  bool stopped = false;
};

using KaFilePreloaderTest = FileSystemTest;

TEST_F(KaFilePreloaderTest, AReadAheadFileIsAnsweredOnceAndTheRestFromDisk) {
  EXPECT_EQ(PreloadFile("ahead.dat"), nullptr);
  bool gone = false;
  OneFilePreloader* preloader = new OneFilePreloader(gone);
  kaSetFilePreloader(preloader);
  Write("ahead.dat", "disk");

  // Passing the cache passes the preloader too.
  KaArchive* archive = fs.OpenRead("ahead.dat", KaFile::kBypassCache);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetLength(), 4);
  delete archive;
  EXPECT_EQ(preloader->asked, 0);

  archive = fs.OpenArchive("ahead.dat", 0, nullptr);
  ASSERT_NE(archive, nullptr);
  EXPECT_NE(dynamic_cast<KaBytesArchive*>(archive), nullptr);  // the preloader's own archive, as it came
  char bytes[4] = {};
  EXPECT_EQ(archive->Serialize(bytes, 4), 2);
  EXPECT_STREQ(bytes, "pl");
  fs.ReleaseArchive(archive);
  EXPECT_EQ(kaGetOpeningFiles(), 0);
  EXPECT_EQ(TakeLines(), std::vector<std::string>({"Preload succeed: ahead.dat\n"}));
  archive = fs.OpenRead("ahead.dat", 0);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetLength(), 4);
  delete archive;
  // The cached open and this last one each asked once. The second was told null, so the length is
  // the disk's 4, not the preloader's 2.
  EXPECT_EQ(preloader->asked, 2);
  EXPECT_EQ(fs.GetOpenReadCount(), 2);

  fs.Shutdown();
  EXPECT_TRUE(gone);
  EXPECT_EQ(PreloadFile("ahead.dat"), nullptr);
}

}  // namespace
}  // namespace ka_base
