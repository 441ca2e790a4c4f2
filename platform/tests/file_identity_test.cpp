/*
 * Checks that platform::IsSameFile compares the files behind two paths, not their spelling or
 * content: a case variant and a hard link match, a separate file with equal bytes does not. The
 * relative names only work while the temporary folder is the current directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/temp_dir.h"

namespace {

TEST(FileIdentity, NamesOfOneFileAreTheSameFileAndOthersAreNot) {
  std::string previous = platform::CurrentDirectory();
  std::string folder = platform::MakeTempDirectory("ka_file_identity_");
  ASSERT_TRUE(platform::SetCurrentDirectory(folder.c_str()));
  std::filesystem::create_directories("Data");
  std::ofstream("Data/Pack.kap") << "one";
  std::ofstream("other.kap") << "one";
  std::filesystem::create_hard_link("Data/Pack.kap", "linked.kap");

  EXPECT_TRUE(platform::IsSameFile("Data/Pack.kap", "Data/Pack.kap"));
  EXPECT_TRUE(platform::IsSameFile(".\\data\\pack.kap", "Data/Pack.kap"));
  EXPECT_TRUE(platform::IsSameFile("linked.kap", "DATA\\PACK.KAP"));
  EXPECT_FALSE(platform::IsSameFile("other.kap", "Data/Pack.kap"));
  // A path that names nothing matches nothing, not even itself.
  EXPECT_FALSE(platform::IsSameFile("missing.kap", "missing.kap"));
  EXPECT_FALSE(platform::IsSameFile("", "Data/Pack.kap"));

  // Leaving the folder first keeps the process out of a directory that is about to be deleted.
  ASSERT_TRUE(platform::SetCurrentDirectory(previous.c_str()));
  EXPECT_TRUE(platform::RemoveTree(folder));
}

}  // namespace
