/*
 * Tests the memory cache of files, first alone and then behind the file system. An entry lives
 * until its use count has dropped to zero and the last archive reading it is deleted, and between
 * those two moments it is only marked for removal. The second test puts different bytes under one
 * name in the cache and on disk, so that the text read tells which source answered.
 */
#include "ka_file_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "ka_file_fixture.h"

namespace ka_base {
namespace {

// Expects an archive still at its start, since it asks for the full length in one read and checks
// that all of it came.
std::string ReadAll(KaArchive& archive) {
  std::string text(static_cast<size_t>(archive.GetLength()), '\0');
  EXPECT_EQ(archive.Serialize(text.data(), archive.GetLength()), archive.GetLength());
  return text;
}

using KaFileCacheTest = FileSystemTest;

TEST_F(KaFileCacheTest, AnEntryGoesWhenItsLastUseAndLastArchiveAreGone) {
  KaFileCache cache;
  ASSERT_TRUE(cache.Add("a.dat", "hello", 5));
  // A name already present is refused and the first bytes stay, as the reads of "hello" below
  // confirm.
  EXPECT_FALSE(cache.Add("a.dat", "again", 5));
  EXPECT_EQ(cache.GetEntryCount(), 1);
  EXPECT_EQ(cache.GetTotalBytes(), 5);
  EXPECT_EQ(cache.Open("A.DAT"), nullptr);  // names are exact

  KaFileCache::KaMemArcPointer* first = cache.Open("a.dat");  // use count 2
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsLoading());
  EXPECT_EQ(ReadAll(*first), "hello");
  EXPECT_TRUE(first->IsEof());
  EXPECT_TRUE(cache.Remove("a.dat"));  // 1: nothing happens
  EXPECT_FALSE(cache.IsRemovePending("a.dat"));
  EXPECT_TRUE(cache.Remove("a.dat"));  // 0 with an archive alive: pending, still served
  EXPECT_TRUE(cache.IsRemovePending("a.dat"));
  EXPECT_EQ(cache.GetEntryCount(), 1);

  // A pending entry can still be opened, and the new archive then keeps it alive after the first
  // is deleted.
  KaFileCache::KaMemArcPointer* second = cache.Open("a.dat");
  ASSERT_NE(second, nullptr);
  // The caller owns what Open returns and gives up its hold by deleting it.
  delete first;
  EXPECT_EQ(cache.GetEntryCount(), 1);
  EXPECT_EQ(ReadAll(*second), "hello");
  delete second;  // the last archive of a pending entry takes it away
  EXPECT_EQ(cache.GetEntryCount(), 0);
  EXPECT_EQ(cache.GetTotalBytes(), 0);
  EXPECT_EQ(cache.Open("a.dat"), nullptr);
  EXPECT_FALSE(cache.Remove("a.dat"));

  // Without archives an entry goes at once; its pool slot and name serve the next one.
  ASSERT_TRUE(cache.Add("b.dat", "", 0));
  // Add left the use count at 1, so one Remove brings it to 0, and with no archive open the entry
  // goes immediately.
  EXPECT_TRUE(cache.Remove("b.dat"));
  EXPECT_EQ(cache.GetEntryCount(), 0);
  ASSERT_TRUE(cache.Add("a-much-longer-name-than-fits-inline.dat", "xy", 2));
  EXPECT_EQ(cache.GetTotalBytes(), 2);
  // Bytes without an address and negative lengths are both refused.
  EXPECT_FALSE(cache.Add("bad", nullptr, 3));
  EXPECT_FALSE(cache.Add("bad", "x", -1));
}

TEST_F(KaFileCacheTest, TheFileSystemReadsCachedFilesFromMemory) {
  ASSERT_NE(fs.GetCache(), nullptr);
  ASSERT_TRUE(fs.GetCache()->Add("only-in-memory.dat", "cached", 6));
  Write("both.dat", "disk");
  ASSERT_TRUE(fs.GetCache()->Add("both.dat", "memory", 6));

  KaArchive* archive = fs.OpenArchive("only-in-memory.dat", 0, nullptr);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(ReadAll(*archive), "cached");
  // An archive served from memory counts as an opening file until it is released, just like one
  // from disk.
  EXPECT_EQ(kaGetOpeningFiles(), 1);
  fs.ReleaseArchive(archive);
  EXPECT_EQ(kaGetOpeningFiles(), 0);
  EXPECT_EQ(fs.GetFileSize("only-in-memory.dat"), 6);
  // The source is read through the cache as well, so the copy written to disk holds "memory"
  // although the file both.dat says "disk".
  ASSERT_TRUE(fs.Copy(0, "copy.dat", "both.dat", false, false, 0, nullptr));
  EXPECT_EQ(Read("copy.dat"), "memory");

  archive = fs.OpenArchive("both.dat", KaFile::kBypassCache, nullptr);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(ReadAll(*archive), "disk");
  fs.ReleaseArchive(archive);
  // The archive is already released, so this is a running total. Only the bypassing open added to
  // it; the reads from memory did not.
  EXPECT_EQ(fs.GetOpenReadCount(), 1);

  // Shutdown takes the cache away; the disk still answers.
  fs.Shutdown();
  EXPECT_EQ(fs.GetCache(), nullptr);
  // The size is now that of "disk", 4 bytes, where the cached "memory" had 6.
  EXPECT_EQ(fs.GetFileSize("both.dat"), 4);
  EXPECT_EQ(fs.OpenArchive("only-in-memory.dat", KaFile::kQuiet, nullptr), nullptr);
}

}  // namespace
}  // namespace ka_base
