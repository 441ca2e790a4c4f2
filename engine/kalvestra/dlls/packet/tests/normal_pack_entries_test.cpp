// The entry table: name order, one record a name, addresses that stay put.
#include "normal_pack_entries.h"

#include <gtest/gtest.h>

namespace {

FileInfo Named(const std::string& name, uint32_t offset = 0) {
  FileInfo entry;
  entry.Name = name;
  entry.Offset = offset;
  return entry;
}

std::vector<std::string> Names(const CPackEntries& entries) {
  std::vector<std::string> names;
  for (const FileInfo* entry : entries) names.push_back(entry->Name);
  return names;
}

TEST(PackEntriesTest, LoadingSortsByBytesAndKeepsTheFirstOfAName) {
  CPackEntries entries;
  for (const auto& [name, offset] : std::vector<std::pair<std::string, uint32_t>>{
           {"b", 1}, {"a\xff", 2}, {"a", 3}, {"b", 4}, {"A", 5}, {"a", 6}}) {
    *entries.Append() = Named(name, offset);
  }
  // Bytes compare unsigned, so "A" (0x41) comes before "a" (0x61), and "a\xff" falls between "a"
  // and "b". Appending does not check names. This call drops the later duplicates: of the two "b"
  // records, offset 1 stays and 4 goes.
  entries.FinishLoading();
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"A", "a", "a\xff", "b"}));
  EXPECT_EQ(entries.Find("a")->Offset, 3u);
  EXPECT_EQ(entries.Find("b")->Offset, 1u);
  EXPECT_EQ(entries.Find("c"), nullptr);
}

TEST(PackEntriesTest, RecordsStayWhereTheyAreWhileOthersComeAndGo) {
  CPackEntries entries;
  FileInfo* kept = entries.Insert(Named("m", 7));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(entries.Insert(Named("m", 8)), nullptr);
  // Enough inserts to expose storage that moves its records as it grows; the pointer taken before
  // the loop must still be the one Find returns.
  for (int i = 0; i < 5000; ++i) ASSERT_NE(entries.Insert(Named(std::to_string(i))), nullptr);
  EXPECT_EQ(entries.Find("m"), kept);
  EXPECT_EQ(kept->Offset, 7u);
  FileInfo* gone = entries.Find("42");
  entries.Erase(gone);
  EXPECT_EQ(entries.Find("42"), nullptr);
  EXPECT_EQ(entries.Insert(Named("new")), gone);  // the freed slot is reused
  // Four characters match "1000" to "4999", 4000 records. Before that there are 5001: "m", 5000
  // numbers less "42", and "new".
  entries.EraseIf([](const FileInfo& entry) { return entry.Name.size() == 4; });
  EXPECT_EQ(entries.size(), 5000u + 1 - 4000);
  EXPECT_EQ(entries.Find("m"), kept);
  EXPECT_EQ(entries.Find("1000"), nullptr);
  EXPECT_NE(entries.Find("999"), nullptr);
}

}  // namespace
