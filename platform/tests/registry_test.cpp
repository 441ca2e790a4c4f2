/*
 * Exercises a registry kept as a text file, in which a [key] line is followed by the name=value
 * lines that belong to it. The fixture names a file that does not exist yet, so the first write
 * has to make its folder as well. The tests go both ways: they write through the functions and
 * compare the text of the file, or put text down by hand and read it through the functions. The
 * last test covers how the place of the file is chosen.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// A registry file of its own in a fresh folder, named by KA_REGISTRY_FILE while the test runs.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id keep test programs that run side by side out of each other's
    // folders.
    m_folder = std::filesystem::temp_directory_path() /
               (std::string("ka_registry_") + test->name() + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(m_folder);
    m_file = m_folder / "config" / "registry";
    setenv("KA_REGISTRY_FILE", m_file.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KA_REGISTRY_FILE");
    std::filesystem::remove_all(m_folder);
  }
  std::string FileText() const {
    std::ifstream in(m_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteFileText(const std::string& text) const {
    std::filesystem::create_directories(m_file.parent_path());
    std::ofstream(m_file, std::ios::binary) << text;
  }
  static std::string Read(const char* key, const char* name) {
    // A failed read leaves its output alone, so this text tells a missing value from an empty one.
    std::string value = "<none>";
    ReadRegistryString(key, name, value);
    return value;
  }

  std::filesystem::path m_folder;
  std::filesystem::path m_file;
};

TEST_F(RegistryTest, EveryTextRoundTripsAndNamesIgnoreCase) {
  struct Case {
    const char* key;
    const char* name;
    const char* value;
    const char* readKey;
    const char* readName;
  };
  // Characters that would confuse the line format are written as a percent sign and two hex
  // digits. In a name = becomes %3D, because the first = ends the name, while a value keeps its
  // own. A leading [ in a name and a ] in a key are escaped for the same reason. The percent sign
  // itself becomes %25: left as it is, %41 would be read back as A.
  const Case cases[] = {
      {"SOFTWARE\\Corvel\\Mekt\\Settings\\cn_zh", "InstallPath", "/home/player/game",
       "software\\CORVEL\\mekt\\settings\\CN_ZH", "installpath"},
      {"SOFTWARE\\A", "a=b", "x=y==z", "SOFTWARE\\A", "A=B"},
      {"SOFTWARE\\A", "lines", "one\ntwo\r\nthree\n", "software\\a", "LINES"},
      {"SOFTWARE\\A", "[section]", "[not a key]", "SOFTWARE\\A", "[SECTION]"},
      {"SOFTWARE\\B]x[", "percent", "100% %41 %zz %", "software\\b]X[", "Percent"},
      {"SOFTWARE\\A", "", "unnamed", "SOFTWARE\\A", nullptr},
      {"SOFTWARE\\A", "empty", "", "SOFTWARE\\A", "empty"},
      {"SOFTWARE\\A", "gbk", "\xB4\xED\xCE\xF3\t\x7F", "SOFTWARE\\A", "GBK"},
  };
  // SOFTWARE\A is written both before and after SOFTWARE\B]x[, yet its values must gather in one
  // section. Reading starts only after the last write, so a write that damages an earlier value
  // shows.
  for (const Case& c : cases) ASSERT_TRUE(WriteRegistryString(c.key, c.name, c.value)) << c.name;
  // The unnamed value is written with an empty name and read with a null one; both mean the same
  // entry.
  for (const Case& c : cases) EXPECT_EQ(Read(c.readKey, c.readName), c.value) << c.name;
  // One line a value, one section a key: nothing written can break the file's lines apart.
  EXPECT_EQ(FileText(),
            "[SOFTWARE\\Corvel\\Mekt\\Settings\\cn_zh]\n"
            "InstallPath=/home/player/game\n"
            "[SOFTWARE\\A]\n"
            "a%3Db=x=y==z\n"
            "lines=one%0Atwo%0D%0Athree%0A\n"
            "%5Bsection]=[not a key]\n"
            "=unnamed\n"
            "empty=\n"
            "gbk=\xB4\xED\xCE\xF3%09%7F\n"
            "[SOFTWARE\\B%5Dx[]\n"
            "percent=100%25 %2541 %25zz %25\n");
}

TEST_F(RegistryTest, AWriteReplacesTheValueKeepsItsFirstSpellingAndLeavesOtherLinesAlone) {
  WriteFileText(
      "# written by hand\n"
      "[Software\\Game]\n"
      "Path=old\n"
      "odd line\n"
      "Lines=a%0Ab\n"
      "\n"
      "[Other]\n"
      "Path=other\n");
  EXPECT_EQ(Read("SOFTWARE\\GAME", "lines"), "a\nb");
  // A line without = is no value, but the writes below must still preserve it.
  EXPECT_EQ(Read("SOFTWARE\\GAME", "odd line"), "<none>");
  ASSERT_TRUE(WriteRegistryString("software\\game", "PATH", "new"));
  // A new value goes below the last line of its key and above the blank line, so the gap before
  // [Other] stays where it was.
  ASSERT_TRUE(WriteRegistryString("software\\game", "Added", "1"));
  EXPECT_EQ(FileText(),
            "# written by hand\n"
            "[Software\\Game]\n"
            "Path=new\n"
            "odd line\n"
            "Lines=a%0Ab\n"
            "Added=1\n"
            "\n"
            "[Other]\n"
            "Path=other\n");
  EXPECT_EQ(Read("Other", "path"), "other");
}

TEST_F(RegistryTest, MissingThingsReadAsAbsentAndBadWritesFail) {
  std::string value = "kept";
  EXPECT_FALSE(ReadRegistryString("SOFTWARE\\A", "x", value));  // no file yet
  ASSERT_TRUE(WriteRegistryString("SOFTWARE\\A", "x", "1"));
  EXPECT_FALSE(ReadRegistryString("SOFTWARE\\A", "y", value));
  // Keys match as a whole: neither a longer name nor the parent key finds what is stored under
  // SOFTWARE\A.
  EXPECT_FALSE(ReadRegistryString("SOFTWARE\\AB", "x", value));
  EXPECT_FALSE(ReadRegistryString("SOFTWARE", "x", value));
  EXPECT_FALSE(ReadRegistryString(nullptr, "x", value));
  EXPECT_EQ(value, "kept");
  EXPECT_FALSE(WriteRegistryString(nullptr, "x", "1"));
  EXPECT_FALSE(WriteRegistryString("SOFTWARE\\A", "x", nullptr));
  // The refused write with a null value must not have cleared or removed the old one.
  EXPECT_EQ(Read("SOFTWARE\\A", "x"), "1");

  // A folder that cannot be made: the write fails and says so.
  const std::filesystem::path blocked = m_folder / "plain_file";
  // A regular file stands where a folder would be needed, so nothing can be created beneath it.
  // The successful write above has already made m_folder.
  std::ofstream(blocked) << "x";
  setenv("KA_REGISTRY_FILE", (blocked / "registry").c_str(), 1);
  EXPECT_FALSE(WriteRegistryString("SOFTWARE\\A", "x", "2"));
  EXPECT_FALSE(ReadRegistryString("SOFTWARE\\A", "x", value));
}

TEST_F(RegistryTest, WritersAtTheSameTimeKeepEachOthersValues) {
  constexpr int kWriters = 4;
  constexpr int kValues = 40;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      for (int i = 0; i < kValues; ++i) {
        const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
        // Even and odd values spell the key differently but belong to one section. In all 4 * 40 =
        // 160 values are added, and a writer working from a stale copy of the file would drop some
        // of another thread's.
        EXPECT_TRUE(WriteRegistryString(i % 2 == 0 ? "SOFTWARE\\Shared" : "software\\SHARED", name.c_str(),
                                        name.c_str()));
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      EXPECT_EQ(Read("SOFTWARE\\SHARED", name.c_str()), name);
    }
  }
  // No file with .new added to the registry's name may be left once the writers are done.
  EXPECT_FALSE(std::filesystem::exists(m_file.string() + ".new"));
}

TEST(RegistryFilePath, TheVariableWinsThenTheConfigFolderThenHome) {
  // The environment belongs to the whole process, so HOME is put back at the end for the tests
  // that run later.
  const std::string savedHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
  setenv("KA_REGISTRY_FILE", "/tmp/chosen", 1);
  setenv("XDG_CONFIG_HOME", "/tmp/config", 1);
  // Both variables are set at this point, so the result shows which one takes precedence.
  EXPECT_EQ(RegistryFilePath(), "/tmp/chosen");
  unsetenv("KA_REGISTRY_FILE");
  EXPECT_EQ(RegistryFilePath(), "/tmp/config/kalvestra/registry");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(RegistryFilePath(), "/home/player/.config/kalvestra/registry");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  // With none of the three variables left there is no place for the file, and the path is empty
  // rather than a guess.
  EXPECT_EQ(RegistryFilePath(), "");
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace platform
