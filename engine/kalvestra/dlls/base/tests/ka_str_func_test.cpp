/*
 * Checks the free text functions: comparisons, hex and decimal parsing, and number-to-text
 * conversions. Most tests run a table of inputs through one function and print the failing text
 * with the result. The parsers answer through an output argument that must keep its old value on
 * failure, so the tests preset it. The conversions return pointers to text they keep themselves,
 * and the last tests pin down how long that text stays valid: across calls to the other
 * conversions, and per thread.
 */
#include "ka_str_func.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ka_base {
namespace {

TEST(KaStrFunc, ComparisonsAnswerMinusOneZeroOrOne) {
  struct Case {
    const char* a;
    const char* b;
    int cmp;
    int icmp;
  };
  const Case cases[] = {
      {"abc", "abc", 0, 0},    {"abc", "abd", -1, -1}, {"abd", "abc", 1, 1},  {"ab", "abc", -1, -1},
      {"abc", "ab", 1, 1},     {"ABC", "abc", -1, 0},  {"abc", "ABD", 1, -1}, {"", "", 0, 0},
      {"\xB0\xA1", "a", 1, 1},  // bytes compare as unsigned: GBK lead bytes sort after ASCII
      {"[", "a", -1, -1},       // "[" lies between "Z" and "a": no folding of non-letters
      {"Z", "[", -1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kaStrCmp(c.a, c.b), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(kaStrICmp(c.a, c.b), c.icmp) << c.a << " " << c.b;
  }
}

TEST(KaStrFunc, BoundedComparisons) {
  // The limit cuts before the fourth character, where x and y differ, so 3 answers equal and 4
  // answers -1. A limit past both terminators stops at them, and a limit of 0 compares nothing.
  EXPECT_EQ(kaStrNCmp("abcx", "abcy", 3), 0);
  EXPECT_EQ(kaStrNCmp("abcx", "abcy", 4), -1);
  EXPECT_EQ(kaStrNCmp("ab", "ab", 10), 0);
  EXPECT_EQ(kaStrNCmp("a", "b", 0), 0);
  EXPECT_EQ(kaStrNICmp("ABCx", "abcY", 3), 0);
  EXPECT_EQ(kaStrNICmp("ABCx", "abcY", 4), -1);
  // A negative limit is a failed assertion, which throws its report as a const char*.
  EXPECT_THROW(kaStrNCmp("a", "a", -1), const char*);
  EXPECT_THROW(kaStrNICmp("a", "a", -1), const char*);
}

TEST(KaStrFunc, HexToInt) {
  struct Case {
    const char* text;
    int value;
  };
  // One bad digit voids the whole number: "0x1G" gives 0, not 1. Eight digits fill all 32 bits, so
  // "0xffffffff" comes out as -1.
  const Case cases[] = {
      {"0xff", 255},
      {"0xFF", 255},
      {"0x1G", 0},
      {"0x", 0},
      {"", 0},
      {"0", 0},
      {"0x7fffffff", 0x7fffffff},
      {"0xffffffff", -1},
      {"ab12", 0x12},  // the prefix is not checked
  };
  for (const Case& c : cases) EXPECT_EQ(kaHexToInt(c.text), c.value) << c.text;
}

TEST(KaStrFunc, HexToIntNeverReadsPastTheTerminator) {
  // A one-character text followed by bytes that would be hex digits: only the text counts.
  const char bytes[] = {'0', '\0', 'f', 'f', '\0'};
  // The digits start at the third character, so the parser must first make sure that neither of
  // the two before it is the terminator. Skipping blindly would read "ff" here and answer 255.
  EXPECT_EQ(kaHexToInt(bytes), 0);
  const char empty[] = {'\0', 'x', 'f', '\0'};
  EXPECT_EQ(kaHexToInt(empty), 0);
}

TEST(KaStrFunc, TextToInt) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // Only a lowercase "0x" selects hex: "0X10" is read as decimal and stops at the X, giving 0. The
  // words match as prefixes in either case, so "onion" counts as "on", but "o" is too short.
  // Decimal values out of range clamp to the int limits.
  const Case cases[] = {
      {"0x10", true, 16},
      {"0X10", true, 0},
      {"-12", true, -12},
      {"42abc", true, 42},
      {"-", true, 0},
      {"On", true, 1},
      {"onion", true, 1},
      {"TRUE", true, 1},
      {"off", true, 0},
      {"offset", true, 0},
      {"False", true, 0},
      {"maybe", false, 7},
      {"", false, 7},
      {" 5", false, 7},
      {"o", false, 7},
      {"99999999999", true, 2147483647},
      {"-99999999999", true, -2147483647 - 1},
      {nullptr, false, 7},
  };
  for (const Case& c : cases) {
    // 7 is the result of no successful case, so finding it afterwards proves that a failed parse
    // left the output alone.
    int value = 7;
    EXPECT_EQ(kaTextToInt(c.text, value), c.ok) << (c.text ? c.text : "(null)");
    EXPECT_EQ(value, c.value) << (c.text ? c.text : "(null)");
  }
}

TEST(KaStrFunc, TextToBool) {
  struct Case {
    const char* text;
    bool ok;
    bool value;
  };
  const Case cases[] = {
      {"true", true, true}, {"ON", true, true},      {"false", true, false}, {"Off", true, false},
      {"1", true, true},    {"0", true, false},      {"-3", true, true},     {"0x0", true, false},
      {"0x1", true, true},  {"maybe", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    bool value = false;
    EXPECT_EQ(kaTextToBool(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // The loop presets false, which a failing parse that wrote false would also leave; presetting
  // true tells the two apart.
  bool untouched = true;
  EXPECT_FALSE(kaTextToBool("maybe", untouched));
  EXPECT_TRUE(untouched);
}

TEST(KaStrFunc, NumbersToText) {
  EXPECT_STREQ(kaBoolToText(true), "true");
  EXPECT_STREQ(kaBoolToText(false), "false");
  EXPECT_STREQ(kaIntToText(-42, false), "-42");
  EXPECT_STREQ(kaIntToText(255, true), "0xFF");
  EXPECT_STREQ(kaIntToText(-1, true), "0xFFFFFFFF");
  EXPECT_STREQ(kaUIntToText(4000000000u, false), "4000000000");
  EXPECT_STREQ(kaUIntToText(48879u, true), "0xBEEF");
  EXPECT_STREQ(kaFloatToText(1.5f), "1.500000");
  EXPECT_STREQ(IntToString(-7), "-7");
}

TEST(KaStrFunc, EachConversionHasItsOwnText) {
  // The four pointers are taken first and compared only afterwards; a buffer shared between these
  // functions would make the earlier texts read like the last one.
  const char* a = kaIntToText(1, false);
  const char* b = kaUIntToText(2, false);
  const char* c = IntToString(3);
  const char* d = kaFloatToText(4.0f);
  EXPECT_STREQ(a, "1");
  EXPECT_STREQ(b, "2");
  EXPECT_STREQ(c, "3");
  EXPECT_STREQ(d, "4.000000");
}

TEST(KaStrFunc, AFloatTooLongForItsTextIsCut) {
  std::string text = kaFloatToText(3.0e38f);
  // 3.0e38 has 39 digits before the point, so the cut drops the point and the six decimals but no
  // leading digit.
  EXPECT_EQ(text.size(), 39u);
  EXPECT_EQ(text.substr(0, 3), "300");
}

TEST(KaStrFunc, ConversionTextsArePerThread) {
  const char* mine = kaIntToText(111, false);
  std::string theirs;
  std::thread other([&] {
    const char* text = kaIntToText(222, false);
    // The text is copied while its thread still runs, because the pointer must not be used once
    // that thread has ended.
    theirs = text;
    EXPECT_NE(text, mine);
  });
  other.join();
  EXPECT_EQ(theirs, "222");
  EXPECT_STREQ(mine, "111");
}

}  // namespace
}  // namespace ka_base
