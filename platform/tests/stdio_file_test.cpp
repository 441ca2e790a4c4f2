/*
 * Checks that OpenStdioFile gives ordinary stdio streams for valid modes, and null with a
 * FileError for what it must refuse. Each test works in its own Scratch folder, which is removed
 * with everything in it when the test ends. Contents are compared only after fclose, because until
 * then written bytes may still sit in the stream's buffer.
 */
#include "platform/stdio_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

// Files live in a private folder, named by their absolute paths; fixture bytes are written and
// read with plain streams, past the layer under test.
struct Scratch {
  Scratch() : root(MakeTempDirectory("stdio_file_test_")) {}
  ~Scratch() { RemoveTree(root); }
  std::string Path(const char* name) const { return root + "/" + name; }
  void Put(const char* name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the test opens it.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const char* name) const {
    std::stringstream text;
    text << std::ifstream(Path(name), std::ios::binary).rdbuf();
    return text.str();
  }
  const std::string root;
};

TEST(StdioFile, UpdateModesReadAndWriteOneStream) {
  const Scratch dir;
  dir.Put("pack.kap", "0123456789");
  // An existing name matches without regard to case.
  std::FILE* f = OpenStdioFile(dir.Path("PACK.KAP").c_str(), "rb+");
  ASSERT_NE(f, nullptr);
  char bytes[4];
  ASSERT_EQ(std::fread(bytes, 1, 4, f), 4u);
  // C requires a positioning call between a read and a write on an update stream, even one that
  // moves nowhere. The write then starts at offset 4 and replaces "45".
  std::fseek(f, 0, SEEK_CUR);
  ASSERT_EQ(std::fwrite("ab", 1, 2, f), 2u);
  std::fclose(f);
  EXPECT_EQ(dir.Get("pack.kap"), "0123ab6789");

  f = OpenStdioFile(dir.Path("pack.kap").c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(dir.Get("pack.kap"), "");
  f = OpenStdioFile(dir.Path("pack.kap").c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("tail", f);
  std::fclose(f);
  EXPECT_EQ(dir.Get("pack.kap"), "tail");
}

TEST(StdioFile, RefusesWritingReadOnlyFilesDirectoriesAndUnknownModes) {
  const Scratch dir;
  dir.Put("ro.kap", "x");
  const std::string readOnly = dir.Path("ro.kap");
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  FileError error = FileError::kNone;
  EXPECT_EQ(OpenStdioFile(readOnly.c_str(), "rb+", &error), nullptr);
  EXPECT_EQ(error, FileError::kReadOnly);
  EXPECT_EQ(OpenStdioFile(readOnly.c_str(), "wb+", &error), nullptr);
  std::FILE* f = OpenStdioFile(readOnly.c_str(), "rb", &error);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(error, FileError::kNone);
  std::fclose(f);

  ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
  // On Linux a plain fopen can open a directory for reading, so the refusal has to come from the
  // layer itself.
  EXPECT_EQ(OpenStdioFile(dir.Path("sub").c_str(), "rb", &error), nullptr);
  EXPECT_EQ(OpenStdioFile(dir.Path("missing").c_str(), "rb", &error), nullptr);
  EXPECT_EQ(error, FileError::kNotFound);
  // The file exists and is readable, so only the mode text can cause these refusals.
  for (const char* mode : {"", "x", "rb++", "rq", "r+x"}) {
    EXPECT_EQ(OpenStdioFile(readOnly.c_str(), mode, &error), nullptr) << mode;
    EXPECT_EQ(error, FileError::kBadName);
  }
}

}  // namespace
}  // namespace platform
