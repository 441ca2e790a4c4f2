/*
 * Checks the character searches on narrow texts: last occurrence, last character of a set, and
 * first index. When nothing is found the pointer searches answer null and the index search -1,
 * while a null text fails an assertion that throws a const char*.
 */
#include "ka_unicode.h"

#include <gtest/gtest.h>

namespace ka_base {
namespace {

TEST(KaUnicode, RChrFindsTheLastOccurrence) {
  const char* path = "data\\ui\\skin.png";
  EXPECT_EQ(kaStrRChr(path, '\\'), path + 7);
  EXPECT_EQ(kaStrRChr(path, 'd'), path);
  EXPECT_EQ(kaStrRChr(path, '/'), nullptr);
  EXPECT_EQ(kaStrRChr("", 'a'), nullptr);
  EXPECT_EQ(kaStrRChr(path, '\0'), nullptr);  // the terminator is not a character of the text
  // The result points into the text passed in, so writing through it changes that text.
  char writable[] = "a.b.c";
  *kaStrRChr(writable, '.') = '_';
  EXPECT_STREQ(writable, "a.b_c");
}

TEST(KaUnicode, RPBrkFindsTheLastCharacterOfTheSet) {
  const char* path = "dir/sub\\name";
  EXPECT_EQ(kaStrRPBrk(path, "\\/"), path + 7);
  EXPECT_EQ(kaStrRPBrk(path, "/"), path + 3);
  EXPECT_EQ(kaStrRPBrk(path, "xyz"), nullptr);
  EXPECT_EQ(kaStrRPBrk(path, ""), nullptr);
  EXPECT_EQ(kaStrRPBrk("", "/"), nullptr);
}

TEST(KaUnicode, IndexOfFindsTheFirstOccurrence) {
  EXPECT_EQ(kaStrIndexOf("a=b=c", '='), 1);
  EXPECT_EQ(kaStrIndexOf("abc", 'a'), 0);
  EXPECT_EQ(kaStrIndexOf("abc", 'x'), -1);
  EXPECT_EQ(kaStrIndexOf("", 'x'), -1);
  // The terminator is no match; a search that tested it before stopping would return 3.
  EXPECT_EQ(kaStrIndexOf("abc", '\0'), -1);
}

TEST(KaUnicode, NullTextsFailTheirAssertion) {
  EXPECT_THROW(kaStrRChr(static_cast<const char*>(nullptr), 'a'), const char*);
  EXPECT_THROW(kaStrRPBrk(static_cast<const char*>(nullptr), "a"), const char*);
  EXPECT_THROW(kaStrIndexOf(nullptr, 'a'), const char*);
}

}  // namespace
}  // namespace ka_base
