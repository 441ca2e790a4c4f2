// A fixture for tests of the file system: a private temporary folder (mkdtemp) that is the current
// directory while the test runs, an encoding manager for the archives and a root logger whose lines
// the test reads (ka_text_fixture.h), and a disk file system that is also the base's.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ka_file.h"
#include "ka_file_ansi.h"
#include "ka_test_file_text.h"
#include "ka_text_fixture.h"
#include "platform/files.h"
#include "platform/temp_dir.h"

namespace ka_base {

class FileSystemTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    kaSetBaseFileSystem(&fs);
    previous = platform::CurrentDirectory();
    folder = platform::MakeTempDirectory("ka_file_test_");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(platform::SetCurrentDirectory(folder.c_str()));
  }
  void TearDown() override {
    fs.Shutdown();
    platform::SetCurrentDirectory(previous.c_str());
    EXPECT_TRUE(platform::RemoveTree(folder));
    kaSetBaseFileSystem(nullptr);
    TextFixture::TearDown();
  }

  // Fixture files are made and read with plain paths, past the code under test.
  static void Write(const std::string& path, const std::string& bytes) { WriteWholeFile(path, bytes); }
  static std::string Read(const std::string& path) { return ReadWholeFile(path); }
  static bool Exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
  }
  static void MakeReadOnly(const std::string& path) {
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  }
  static std::vector<std::string> Names(const KaList<KaStr>& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Num(); ++i) names.emplace_back(list[i].c_str());
    return names;
  }
  KaFileAnsi fs;
  std::string previous;
  std::string folder;
};

}  // namespace ka_base
