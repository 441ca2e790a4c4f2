#include "platform/stdio_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

class StdioFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = CurrentDirectory();
    root = MakeTempDirectory("stdio_file_test_");
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(chdir(root.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_TRUE(RemoveTree(root));
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string previous;
  std::string root;
};

TEST_F(StdioFileTest, UpdateModesReadAndWriteOneStream) {
  Write("pack.kap", "0123456789");
  std::FILE* f = OpenStdioFile("PACK.KAP", "rb+");  // an existing name matches without case
  ASSERT_NE(f, nullptr);
  char bytes[4];
  ASSERT_EQ(std::fread(bytes, 1, 4, f), 4u);
  std::fseek(f, 0, SEEK_CUR);
  ASSERT_EQ(std::fwrite("ab", 1, 2, f), 2u);
  std::fclose(f);
  EXPECT_EQ(Read("pack.kap"), "0123ab6789");

  f = OpenStdioFile("pack.kap", "w+b");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(Read("pack.kap"), "");
  f = OpenStdioFile("pack.kap", "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("tail", f);
  std::fclose(f);
  EXPECT_EQ(Read("pack.kap"), "tail");
}

TEST_F(StdioFileTest, RefusesWritingReadOnlyFilesDirectoriesAndUnknownModes) {
  Write("ro.kap", "x");
  ASSERT_EQ(chmod("ro.kap", 0444), 0);
  FileError error = FileError::kNone;
  EXPECT_EQ(OpenStdioFile("ro.kap", "rb+", &error), nullptr);
  EXPECT_EQ(error, FileError::kReadOnly);
  EXPECT_EQ(OpenStdioFile("ro.kap", "wb+", &error), nullptr);
  std::FILE* f = OpenStdioFile("ro.kap", "rb", &error);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(error, FileError::kNone);
  std::fclose(f);

  ASSERT_EQ(mkdir("sub", 0755), 0);
  EXPECT_EQ(OpenStdioFile("sub", "rb", &error), nullptr);
  EXPECT_EQ(OpenStdioFile("missing", "rb", &error), nullptr);
  EXPECT_EQ(error, FileError::kNotFound);
  for (const char* mode : {"", "x", "rb++", "rq", "r+x"}) {
    EXPECT_EQ(OpenStdioFile("ro.kap", mode, &error), nullptr) << mode;
    EXPECT_EQ(error, FileError::kBadName);
  }
}

}  // namespace
}  // namespace platform
