// The default code page is also the character set file names are converted from on their way to
// the disk, so a native name read through the encodings and the name on disk stay one name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ka_encoding.h"
#include "ka_file_fixture.h"
#include "platform/native_text.h"

namespace ka_base {
namespace {

using Lines = std::vector<std::string>;

class CodePageTest : public FileSystemTest {
 protected:
  void TearDown() override {
    platform::SetNativeCharset("GBK");  // the process's start-up value, for the tests that follow
    FileSystemTest::TearDown();
  }
};

TEST_F(CodePageTest, FileNamesTakeTheCharsetOfTheEncodingsNativeSide) {
  // The code page set, and the charset file names are then converted from: the converter row the
  // encodings use, so the Unicode code pages and "ASCII" give US-ASCII as they do there.
  const struct {
    const char* codePage;
    const char* charset;
  } cases[] = {
      {"CP949", "CP949"}, {"GBK", "GBK"},       {"CP950", "CP950"},
      {"BIG5", "CP950"},  {"UTF-8", "UTF-8"},   {"VISCII", "VISCII"},
      {"ASCII", "ASCII"}, {"Unicode", "ASCII"}, {"BigEndianUnicode", "ASCII"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(kaSetDefaultCodePage(c.codePage)) << c.codePage;
    EXPECT_EQ(platform::NativeCharset(), c.charset) << c.codePage;
  }
  ASSERT_TRUE(kaSetDefaultCodePage("CP949"));
  EXPECT_FALSE(kaSetDefaultCodePage("Klingon"));
  EXPECT_EQ(platform::NativeCharset(), "CP949");
}

TEST_F(CodePageTest, ANativeNameReachesTheDiskInTheCodePageSet) {
  // The same two native bytes are a Korean syllable in CP949 and a Chinese character in GBK.
  const std::string native = "\xC7\xD1.txt";
  const struct {
    const char* codePage;
    std::string onDisk;
  } cases[] = {{"CP949", "\xED\x95\x9C.txt"}, {"GBK", "\xE8\x8C\x84.txt"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(kaSetDefaultCodePage(c.codePage));
    KaArchive* writer = fs.OpenWrite(0, native.c_str(), 0, 0);
    ASSERT_NE(writer, nullptr) << c.codePage;
    fs.ReleaseArchive(writer);
    EXPECT_TRUE(Exists(c.onDisk)) << c.codePage;
    EXPECT_EQ(Names(fs.ListDir("*.txt", true, false)), Lines({native})) << c.codePage;

    // The encodings read the disk's UTF-8 name as the same native text.
    KaEncoding* utf8 = GetUTF8Encoding();
    ASSERT_NE(utf8, nullptr);
    char back[16];
    const int32_t length = utf8->ToNative(c.onDisk.data(), static_cast<int32_t>(c.onDisk.size()), back, 16);
    EXPECT_EQ(std::string(back, static_cast<size_t>(length)), native) << c.codePage;

    ASSERT_TRUE(fs.Remove(native.c_str(), true, false)) << c.codePage;
  }
}

}  // namespace
}  // namespace ka_base
