/*
 * Exercises the KaIni document end to end with GoogleTest: parsing text from buffers, strings,
 * streams and files, reading and changing items through the interface, and wording error reports.
 * Tests push text through a load call, then flatten the result with Dump or pick one value with
 * ValueOf and compare it with literal expectations. A fixture supplies the document, so cases
 * looped inside one test share it and depend on a load replacing the earlier contents. Separate
 * fixtures switch the default code page to GBK, or provide a file system for loading files and
 * resolving values that refer to other files.
 */
#include "ka_ini.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ka_bytes_archive.h"
#include "ka_encoding_mgr.h"
#include "ka_file_fixture.h"
#include "ka_str.h"
#include "ka_text_fixture.h"

namespace ka_base {
namespace {

// The parser's default encoding is ASCII, or the code page a test names.
class IniTest : public TextFixture {
 protected:
  // GoogleTest builds a new fixture object for each test, so this starts empty there. Within a
  // test it keeps its state from one call to the next, including the name that later reports
  // quote.
  KaIni ini;
};

// Runs the parser with GBK as default encoding, for input whose characters take two bytes. The
// base set-up comes first, and a failed assertion in SetUp keeps the test body from running, so
// the byte cases are not judged under another encoding.
class IniGbkTest : public IniTest {
 protected:
  void SetUp() override {
    IniTest::SetUp();
    ASSERT_TRUE(kaSetDefaultCodePage("GBK"));
  }
};

// Sections with their items as "key=value", in document order.
std::vector<std::string> Dump(const KaIni& ini) {
  // Sections without items still yield their header line, which lets tests tell an empty section
  // from an absent one.
  std::vector<std::string> out;
  for (int32_t s = 0; s < ini.GetSectionCount(); ++s) {
    out.push_back(std::string("[") + ini.GetSectionName(s) + "]");
    // The item index restarts at 0 in each section. Staying below the counts matters, because an
    // index out of range returns null and a std::string cannot be built from that.
    for (int32_t i = 0; i < ini.GetItemCount(s); ++i)
      out.push_back(std::string(ini.GetItemKey(s, i)) + "=" + ini.GetItemValue(s, i));
  }
  return out;
}

std::string ValueOf(const KaIni& ini, const char* section, const char* key) {
  const char* value = ini.GetValue(section, key);
  return value ? value : "<none>";
}

TEST_F(IniTest, ReadsEveryPartOfTheGrammar) {
  const char* text =
      "; a leading comment\n"
      "top = 1   # items before any header belong to the section \"\"\n"
      "[a]\n"
      "x = 5\n"
      "q = \"say \\\"hi\\\"\" // the escapes stay\n"
      "z = 0xFF\n"
      "f = -1.5\n"
      "b = true\n"
      "c = false;comment\n"
      "s = abc\\ def\n"
      "t = tab\tinside\n"
      "name\n"
      "= 3\n"
      "\t[ abc def ]  ; blanks around a name go, inside it stay\r\n"
      "k=v#c\r\n"
      "// a comment of its own\n"
      "[a]\n"
      "y = 2";
  // One load covers the whole grammar, so the report is printed on failure to show where parsing
  // stopped.
  ASSERT_TRUE(ini.LoadFromBuffer(text)) << ini.GetErrorText();
  EXPECT_STREQ(ini.GetErrorText(), "");
  // The second [a] header reopens the existing section: y=2 lands behind name=3 and ahead of [abc
  // def], although it comes last in the text. The item "name" has its equals sign on the following
  // line, and 0xFF is stored as decimal 255.
  EXPECT_EQ(Dump(ini), (std::vector<std::string>{"[]", "top=1", "[a]", "x=5", "q=say \\\"hi\\\"", "z=255",
                                                 "f=-1.500000", "b=true", "c=false", "s=abc\\ def",
                                                 "t=tab\tinside", "name=3", "y=2", "[abc def]", "k=v"}));
  EXPECT_EQ(ini.GetName(), std::string("buffer"));
}

// One item "v = <value>" per case: the text stored for it.
TEST_F(IniTest, StoresEachValueKindAsText) {
  // Four hundred nines exceed int32, float and even double, so these cases test clamping at the
  // limit and not a result of infinity or a wrapped number.
  const std::string manyDigits(400, '9');
  char largestFloat[64];
  // FLT_MAX printed with "%f" has 39 digits, a point and six decimals, 46 characters plus the
  // terminator, so 64 bytes are enough. The negative case adds its sign to the finished string.
  snprintf(largestFloat, sizeof largestFloat, "%f", static_cast<double>(FLT_MAX));
  const struct {
    std::string value;
    std::string stored;
  } cases[] = {
      {"\"\"", ""},
      {"\"a;b # c // d\"", "a;b # c // d"},
      {"\"x\\\"y\"", "x\\\"y"},
      {"\"two\nlines\"", "two\nlines"},
      {"0x", "0"},
      {"0x1f", "31"},
      {"0xFFFFFFFF", "-1"},  // decimal text of the signed 32 bits
      {"0x80000000", "-2147483648"},
      {"0x123456789", "591751049"},  // the last eight digits: 0x23456789
      {"0", "0"},
      {"-12", "-12"},
      {"- \n 7", "-7"},  // blanks after the sign, across lines too
      {"-0", "0"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"2147483648", "2147483647"},  // beyond the range: the nearest limit
      {"-99999999999", "-2147483648"},
      {manyDigits, "2147483647"},
      {"3.25", "3.250000"},
      {"1.", "1.000000"},
      {"-0.5", "-0.500000"},
      {manyDigits + ".5", largestFloat},
      {"-" + manyDigits + ".5", std::string("-") + largestFloat},
      {"true", "true"},
      {"false", "false"},
      {"true;x", "true"},
      {"false//x", "false"},
      {"truely", "truely"},  // no word of its own: plain text
      {"True", "True"},
      {"_a/b`{|}~", "_a/b`{|}~"},
      {"a\\;b", "a\\;b"},
      {"a\"b", "a\"b"},
      {"\"@>x\"", "@>x"},  // no reference: not four parts
  };
  // The same key "v" is loaded into the same document again and again. This works because a load
  // drops the earlier items; otherwise the second case would fail as a duplicate key.
  for (const auto& c : cases) {
    const std::string text = "v = " + c.value;
    ASSERT_TRUE(ini.LoadFromBuffer(text.c_str())) << text << "\n" << ini.GetErrorText();
    EXPECT_EQ(ValueOf(ini, "", "v"), c.stored) << text;
  }
}

// Every message with the line, column, excerpt and caret of its report.
TEST_F(IniTest, ReportsEachFaultWithItsPlace) {
  // In the reports, 行 gives the line counted from 0 and 位置 the column counted from 1. The caret
  // line has one dash less than the column while the excerpt starts at the line's beginning: in "s
  // = abc def" the stray d is byte 8, so column 9 and eight dashes. For a long line the dashes
  // count from the excerpt's start instead: column 36 is byte 35, the excerpt begins at byte 15,
  // and 20 dashes follow. Faults at the end of the text point one past the last byte.
  const struct {
    const char* text;
    const char* report;
  } cases[] = {
      {"s = abc def",
       "处理INI 'buffer' 时出错。第 0 行，位置：9\n    s = abc def\n    "
       "--------^\n项定义的后方不能出现其他字符。"},
      {"s = \"a\" b",
       "处理INI 'buffer' 时出错。第 0 行，位置：9\n    s = \"a\" b\n    --------^\n"
       "项定义的后方不能出现其他字符。"},
      {"s = 1 / x",
       "处理INI 'buffer' 时出错。第 0 行，位置：7\n    s = 1 / x\n    "
       "------^\n项定义的后方不能出现其他字符。"},
      {"!x = 1", "处理INI 'buffer' 时出错。第 0 行，位置：1\n    !x = 1\n    ^\n项包含了错误的字符。"},
      {"/x = 1", "处理INI 'buffer' 时出错。第 0 行，位置：1\n    /x = 1\n    ^\n项包含了错误的字符。"},
      {"\xB0x = 1", "处理INI 'buffer' 时出错。第 0 行，位置：1\n    \xB0x = 1\n    ^\n项包含了错误的字符。"},
      {"x", "处理INI 'buffer' 时出错。第 0 行，位置：2\n    x\n    -^\n项名后面应该有等号。"},
      {"x \n ", "处理INI 'buffer' 时出错。第 1 行，位置：2\n     \n    -^\n项名后面应该有等号。"},
      {"x : 1",
       "处理INI 'buffer' 时出错。第 0 行，位置：3\n    x : 1\n    --^\n项名和项值之间必须用等号相连。"},
      {"x =", "处理INI 'buffer' 时出错。第 0 行，位置：4\n    x =\n    ---^\n项必须有值。"},
      {"x =\n", "处理INI 'buffer' 时出错。第 1 行，位置：1\n    \n    ^\n项必须有值。"},
      {"x = -", "处理INI 'buffer' 时出错。第 0 行，位置：6\n    x = -\n    -----^\n数字格式错误。"},
      {"x = -  ", "处理INI 'buffer' 时出错。第 0 行，位置：8\n    x = -  \n    -------^\n数字格式错误。"},
      {"x = !", "处理INI 'buffer' 时出错。第 0 行，位置：5\n    x = !\n    ----^\n值包含了错误的字符。"},
      {"x = @>a:b:c:d",
       "处理INI 'buffer' 时出错。第 0 行，位置：5\n    x = @>a:b:c:d\n    ----^\n值包含了错误的字符。"},
      {"x = \xB0",
       "处理INI 'buffer' 时出错。第 0 行，位置：5\n    x = \xB0\n    ----^\n值包含了错误的字符。"},
      {"x = \"abc",
       "处理INI 'buffer' 时出错。第 0 行，位置：9\n    x = \"abc\n    --------^\n字符串未结束。"},
      {"x = \"ab\\",
       "处理INI 'buffer' 时出错。第 0 行，位置：9\n    x = \"ab\\\n    --------^\n字符串未结束。"},
      {"x = ab\\", "处理INI 'buffer' 时出错。第 0 行，位置：8\n    x = ab\\\n    -------^\n字符串未结束。"},
      {"[abc", "处理INI 'buffer' 时出错。第 0 行，位置：5\n    [abc\n    ----^\n区未关闭。"},
      {"[a] x = 1",
       "处理INI 'buffer' 时出错。第 0 行，位置：5\n    [a] x = 1\n    ----^\n区定义的后方不能出现其他字符。"},
      // The duplicate is reported at the key that came again.
      {"[a]\nx = 1\n[b]\n[a]\n  x = 2\n",
       "处理INI 'buffer' 时出错。第 4 行，位置：3\n      x = 2\n    --^\n同一区内的项名重复。"},
      {"x = 1\nx = \"2\"",
       "处理INI 'buffer' 时出错。第 1 行，位置：1\n    x = \"2\"\n    ^\n同一区内的项名重复。"},
      // Lines count from 0; CR LF is one line end, a lone CR starts the column again.
      {"a = 1\r\nb = 2 x",
       "处理INI 'buffer' 时出错。第 1 行，位置：7\n    b = 2 x\n    ------^\n项定义的后方不能出现其他字符。"},
      {"a = 1\rb = 2 x",
       "处理INI 'buffer' 时出错。第 0 行，位置：7\n    b = 2 x\n    ------^\n项定义的后方不能出现其他字符。"},
      // The excerpt starts 20 bytes before the fault and holds 30 bytes.
      {"s = aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\nnext",
       "处理INI 'buffer' 时出错。第 0 行，位置：36\n    aaaaaaaaaaaaaaaaaaa bbbbbbbbbb\n"
       "    --------------------^\n项定义的后方不能出现其他字符。"},
      {"s = \"0123456789012345678901234567890123456789",
       "处理INI 'buffer' 时出错。第 0 行，位置：46\n    01234567890123456789\n"
       "    --------------------^\n字符串未结束。"},
  };
  for (const auto& c : cases) {
    // The cases share one document, so this also checks that a new failure replaces the previous
    // report and does not append to it.
    EXPECT_FALSE(ini.LoadFromBuffer(c.text)) << c.text;
    // The comparison covers the entire report, so a change to wording, indentation or caret
    // position in the parser has to be matched in the table above.
    EXPECT_EQ(std::string(ini.GetErrorText()), c.report) << c.text;
  }
}

TEST_F(IniTest, KeepsWhatWasReadBeforeAFault) {
  // The fault sits at the value of y. By then x and the header [b] have been taken in, while z
  // lies behind the fault and is not reached.
  EXPECT_FALSE(ini.LoadFromBuffer("[a]\nx = 1\n[b]\ny = !\nz = 3"));
  // A failed load is not rolled back: [b] stays as an empty section. Callers that want all or
  // nothing must check the result and clear the document themselves.
  EXPECT_EQ(Dump(ini), (std::vector<std::string>{"[a]", "x=1", "[b]"}));
  // The next load starts afresh and empties the report.
  EXPECT_TRUE(ini.LoadFromBuffer("w = 1"));
  EXPECT_EQ(Dump(ini), (std::vector<std::string>{"[]", "w=1"}));
  EXPECT_STREQ(ini.GetErrorText(), "");
}

TEST_F(IniTest, KeepsItsFirstName) {
  // Even a load that fails sets the name, here "string", because the report needs it.
  EXPECT_FALSE(ini.LoadFromString(KaStr("x")));
  EXPECT_STREQ(ini.GetName(), "string");
  // Searching with rfind from position 0 can match only at the start, so a result of 0 means the
  // report begins with this text.
  EXPECT_EQ(std::string(ini.GetErrorText()).rfind("处理INI 'string' ", 0), 0u);
  // The later load comes from a buffer, yet the name stays "string", and neither that load nor
  // Clear resets it. Code that needs another name in its reports must use a new document.
  EXPECT_FALSE(ini.LoadFromBuffer("y"));
  EXPECT_STREQ(ini.GetName(), "string");
  ini.Clear();
  EXPECT_STREQ(ini.GetName(), "string");
}

TEST_F(IniTest, LoadsFromAStream) {
  // A null stream is refused before any name is taken, so the document is still free to be named
  // "stream" by the load below.
  EXPECT_FALSE(ini.LoadFromStream(nullptr));
  EXPECT_STREQ(ini.GetName(), "");
  KaBytesArchive archive("[s]\r\nk = v\r\n");
  EXPECT_TRUE(ini.LoadFromStream(&archive));
  EXPECT_EQ(ValueOf(ini, "s", "k"), "v");
  EXPECT_STREQ(ini.GetName(), "stream");
}

// A failed assertion surfaces here as a thrown const char* holding the failed condition's text. If
// nothing is thrown, FAIL records the error and leaves the test. This differs from a null stream
// or file path, which merely make the load return false.
TEST_F(IniTest, AssertsOnNullTexts) {
  try {
    ini.LoadFromBuffer(nullptr);
    FAIL();
  } catch (const char* report) {
    EXPECT_NE(std::string(report).find("buffer!=NULL"), std::string::npos);
  }
  try {
    ini.AddSection(nullptr, nullptr);
    FAIL();
  } catch (const char* report) {
    EXPECT_NE(std::string(report).find("section!=NULL"), std::string::npos);
  }
}

TEST_F(IniTest, ReadsValuesAsNumbersAndSwitches) {
  // GetInt reads a leading number and ignores what follows, so "7abc" gives 7 and "0x1G" gives 1.
  // The hex prefix needs a small x: "0X10" stops after its first zero and gives 0. Switch words
  // match by their beginning and in any case, which is why "onion" counts as on and "Offset" as
  // off. A number read as a switch is true unless it is zero.
  const struct {
    const char* text;
    bool isInt;
    int32_t integer;
    bool isBool;
    bool boolean;
  } cases[] = {
      {"0x10", true, 16, true, true},
      {"0xff", true, 255, true, true},
      {"0x1G", true, 1, true, true},
      {"0x", true, 0, true, false},
      {"0xFFFFFFFF", true, -1, true, true},
      {"-12", true, -12, true, true},
      {"0", true, 0, true, false},
      {"7abc", true, 7, true, true},
      {"99999999999", true, INT32_MAX, true, true},
      {"On", true, 1, true, true},
      {"onion", true, 1, true, true},
      {"TRUE", true, 1, true, true},
      {"false", true, 0, true, false},
      {"Offset", true, 0, true, false},
      {"0X10", true, 0, true, false},
      {"abc", false, 0, false, false},
      {"", false, 0, false, false},
  };
  for (const auto& c : cases) {
    ini.SetValue("s", "k", c.text);
    // The starting value is one that no case yields, so a failed read that wrote to its output
    // would show. A failure must leave the caller's variable untouched, which lets callers preset
    // a default.
    int32_t integer = 12345;
    EXPECT_EQ(ini.GetInt("s", "k", integer), c.isInt) << c.text;
    EXPECT_EQ(integer, c.isInt ? c.integer : 12345) << c.text;
    // Starts as true so that the false cases prove a write took place and the failing cases prove
    // that none did.
    bool boolean = true;
    EXPECT_EQ(ini.GetBool("s", "k", boolean), c.isBool) << c.text;
    EXPECT_EQ(boolean, c.isBool ? c.boolean : true) << c.text;
  }
  int32_t integer = 5;
  bool boolean = false;
  EXPECT_FALSE(ini.GetInt("s", "missing", integer));
  EXPECT_FALSE(ini.GetInt("missing", "k", integer));
  EXPECT_FALSE(ini.GetBool("s", "missing", boolean));
  EXPECT_EQ(integer, 5);
  EXPECT_FALSE(boolean);
  // A null section or key is answered with null here, unlike the null section name in AddSection,
  // which raises an assertion.
  EXPECT_EQ(ini.GetValue(nullptr, "k"), nullptr);
  EXPECT_EQ(ini.GetValue("s", nullptr), nullptr);
}

TEST_F(IniTest, AnswersItemsByIndex) {
  ASSERT_TRUE(ini.LoadFromBuffer("[a]\nx=1\ny=2\n[b]\n[c]\nz=3"));
  EXPECT_EQ(ini.FindSection("a"), 0);
  EXPECT_EQ(ini.FindSection("c"), 2);
  // Section names are compared with regard to case. A failed search gives -2 and not -1, because
  // -1 as a section index stands for all items together.
  EXPECT_EQ(ini.FindSection("A"), -2);
  EXPECT_EQ(ini.FindSection(nullptr), -2);
  EXPECT_EQ(ini.GetItemCount(0), 2);
  EXPECT_EQ(ini.GetItemCount(1), 0);
  // With -1 the count runs over the whole document: 2 in a, 0 in b and 1 in c make 3. Passing on
  // the -2 of a failed search yields -1 instead, so it cannot be mistaken for the total.
  EXPECT_EQ(ini.GetItemCount(-1), 3);
  EXPECT_EQ(ini.GetItemCount(3), -1);
  EXPECT_EQ(ini.GetItemCount(-2), -1);
  EXPECT_STREQ(ini.GetItemKey(2, 0), "z");
  EXPECT_STREQ(ini.GetItemValue(0, 1), "2");
  EXPECT_STREQ(ini.GetItemKey(-1, 2), "z");  // counted over all items
  EXPECT_STREQ(ini.GetItemValue(-1, 0), "1");
  EXPECT_EQ(ini.GetItemKey(0, 2), nullptr);
  EXPECT_EQ(ini.GetItemKey(1, 0), nullptr);
  EXPECT_EQ(ini.GetItemValue(-1, 3), nullptr);
  EXPECT_EQ(ini.GetItemValue(0, -1), nullptr);
  EXPECT_EQ(ini.GetItemKey(5, 0), nullptr);
  EXPECT_EQ(ini.GetSectionName(3), nullptr);
  EXPECT_EQ(ValueOf(ini, "a", "Y"), "<none>");  // keys compare exactly
}

TEST_F(IniTest, AddsSectionsWhereAsked) {
  ini.SetValue("a", "x", "1");
  ini.SetValue("a", "y", "2");
  ini.SetValue("c", "z", "3");
  // At this point the count is 5, for two new sections and three new items. It is taken as a base
  // so that the check below measures the AddSection calls alone.
  const int32_t changes = ini.GetChangeCount();
  // The second argument names the section to insert behind; "" asks for the front, while null or
  // an unknown name asks for the end. The result is the section's index at that moment, and later
  // insertions can shift it: a moves from 0 to 1 here.
  EXPECT_EQ(ini.AddSection("b", ""), 0);         // the front, first item 0
  EXPECT_EQ(ini.AddSection("d", "a"), 2);        // right behind a
  EXPECT_EQ(ini.AddSection("e", "nowhere"), 4);  // the end
  EXPECT_EQ(ini.AddSection("f", nullptr), 5);
  EXPECT_EQ(ini.AddSection("a", nullptr), 1);  // already there: nothing added
  // Five calls follow the base count but four sections are new, since asking for a again adds
  // nothing and must not count as a change.
  EXPECT_EQ(ini.GetChangeCount(), changes + 4);
  // The new empty sections take the place between their neighbours' items.
  ini.SetValue("b", "w", "0");
  ini.SetValue("d", "v", "2.5");
  EXPECT_EQ(Dump(ini), (std::vector<std::string>{"[b]", "w=0", "[a]", "x=1", "y=2", "[d]", "v=2.5", "[c]",
                                                 "z=3", "[e]", "[f]"}));
  // Over the whole document the order is w, x, y, v, z. The item added to d therefore takes index
  // 3 and pushes z from 3 to 4, although z was set earlier.
  EXPECT_STREQ(ini.GetItemKey(-1, 3), "v");
  EXPECT_STREQ(ini.GetItemKey(-1, 4), "z");
}

TEST_F(IniTest, CountsChanges) {
  ini.SetValue("s", "k", "1");  // a section and an item
  EXPECT_EQ(ini.GetChangeCount(), 2);
  ini.SetValue("s", "k", "1");  // the same value changes nothing
  EXPECT_EQ(ini.GetChangeCount(), 2);
  ini.SetValue("s", "k", "2");
  EXPECT_EQ(ini.GetChangeCount(), 3);
  ini.SetValue("s", "j", "3");
  EXPECT_EQ(ini.GetChangeCount(), 4);
  EXPECT_EQ(ValueOf(ini, "s", "k"), "2");
  // Clear sets the counter back to 0 as well, so a count remembered from before cannot be compared
  // with one taken afterwards.
  ini.Clear();
  EXPECT_EQ(ini.GetChangeCount(), 0);
  EXPECT_EQ(ini.GetSectionCount(), 0);
  EXPECT_EQ(ini.GetItemCount(-1), 0);
}

TEST_F(IniTest, FormatsTypedValues) {
  ini.SetBool("s", "b", false);
  ini.SetInt("s", "i", -5, false);
  ini.SetInt("s", "h", 255, true);
  // Hex output shows the 32 bits of a negative number, so -1 becomes 0xFFFFFFFF. Values set this
  // way keep their hex text, whereas hex read from a loaded text is stored in decimal.
  ini.SetInt("s", "n", -1, true);
  // Without the hex flag an unsigned value is written as the signed number with the same bits, so
  // 0xFFFFFFFF becomes "-1".
  ini.SetUInt("s", "u", 0xFFFFFFFFu, false);
  ini.SetUInt("s", "x", 0xABCDEF01u, true);
  ini.SetFloat("s", "f", 1.5f);
  ini.SetFloat("s", "g", FLT_MAX);
  EXPECT_EQ(Dump(ini), (std::vector<std::string>{"[s]", "b=false", "i=-5", "h=0xFF", "n=0xFFFFFFFF", "u=-1",
                                                 "x=0xABCDEF01", "f=1.500000",
                                                 "g=340282346638528859811704183484516925440.000000"}));
  // Reading "-1" back and casting it to unsigned restores 0xFFFFFFFF, so the signed text loses no
  // bits as long as the reader casts.
  int32_t bits = 0;
  ASSERT_TRUE(ini.GetInt("s", "u", bits));
  EXPECT_EQ(static_cast<uint32_t>(bits), 0xFFFFFFFFu);
}

TEST_F(IniTest, CopiesAValueOfItsOwnWhileGrowing) {
  // Sixteen items fill the arrays, so the next one moves every text.
  for (int i = 0; i < 16; ++i) ini.SetValue("s", IntToString(i), "a value long enough to live on the heap");
  // Both arguments point into the document's own storage, and this call adds a section and an
  // item. The value has to survive that storage moving while it is being copied; reading the
  // pointer after the arrays have grown would give a dangling text.
  ini.SetValue("t", ini.GetItemKey(0, 3), ini.GetValue("s", "3"));
  EXPECT_EQ(ValueOf(ini, "t", "3"), "a value long enough to live on the heap");
  // A new key in the first section moves the second section's texts up.
  ini.SetValue("s", "16", ini.GetValue("t", "3"));
  EXPECT_EQ(ValueOf(ini, "s", "16"), "a value long enough to live on the heap");
  EXPECT_EQ(ValueOf(ini, "t", "3"), "a value long enough to live on the heap");
  // Sixteen items from the loop, one in t and the late key "16" in s make 18.
  EXPECT_EQ(ini.GetItemCount(-1), 18);
}

// GBK: lead bytes from 0x81, trail bytes from 0x40, so a trail byte may look like ']' or '\'.
TEST_F(IniGbkTest, StepsOverWholeCharacters) {
  // Here 0x5D is the code of ']' and 0x5C that of '\'. Stepping byte by byte would close the
  // section name too early, let the last byte of q's value escape the closing quote, and take the
  // blank after p's value as escaped. Going by whole characters, 0x81 claims the byte behind it in
  // all three places.
  ASSERT_TRUE(
      ini.LoadFromBuffer("[\xD6\xD0\x81\x5D]\n"
                         "q = \"\x81\x5C\"\n"
                         "p = a\x81\x5C ;c\n"))
      << ini.GetErrorText();
  EXPECT_EQ(Dump(ini), (std::vector<std::string>{"[\xD6\xD0\x81\x5D]", "q=\x81\x5C", "p=a\x81\x5C"}));
}

// A backslash before a two-byte character is refused, with the column at that character's lead
// byte. In the long case the fault is at byte 26, so 20 bytes back is byte 6, the second half of
// the character at bytes 5 and 6. The excerpt moves on to byte 7, leaving nine characters and the
// "a", hence 19 dashes. That "a" is a literal of its own because it would otherwise be read as a
// further digit of the hex escape before it.
TEST_F(IniGbkTest, ReportsMultiByteFaults) {
  const struct {
    const char* text;
    const char* report;
  } cases[] = {
      {"x = \"\\\xD6\xD0\"",
       "处理INI 'buffer' 时出错。第 0 行，位置：7\n    x = \"\\\xD6\xD0\"\n    "
       "------^\n转义符'\\'使用错误。"},
      // The excerpt starts on a character boundary: 20 bytes before the fault would split one.
      {"s = \"\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0"
       "a",
       "处理INI 'buffer' 时出错。第 0 行，位置：27\n    "
       "\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0"
       "a\n    -------------------^\n字符串未结束。"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ini.LoadFromBuffer(c.text));
    EXPECT_EQ(std::string(ini.GetErrorText()), c.report);
  }
}

// Loading files through the base's file system, and the references that name other files.
class IniFileTest : public FileSystemTest {
 protected:
  // No code page is chosen by this fixture itself; the files its tests write are plain ASCII apart
  // from one byte order mark.
  KaIni ini;
};

TEST_F(IniFileTest, LoadsAFile) {
  // The first three bytes are the UTF-8 byte order mark. They must be skipped, or the parser would
  // meet them where it expects a header or a key.
  Write("game.ini", "\xEF\xBB\xBF[base]\r\nname = game\r\n");
  ASSERT_TRUE(ini.LoadFromFile("game.ini", nullptr, 0)) << ini.GetErrorText();
  EXPECT_EQ(ValueOf(ini, "base", "name"), "game");
  EXPECT_STREQ(ini.GetName(), "game.ini");
  EXPECT_EQ(kaGetOpeningFiles(), 0);  // the archive was given back

  Write("bad.ini", "[base");
  // A document of its own is needed, because ini already carries the name "game.ini" and would
  // quote that in the report.
  KaIni bad;
  EXPECT_FALSE(bad.LoadFromFile("bad.ini", nullptr, 0));
  EXPECT_EQ(std::string(bad.GetErrorText()).rfind("处理INI 'bad.ini' 时出错。第 0 行，位置：6\n", 0), 0u);
}

TEST_F(IniFileTest, FailsWithoutAFile) {
  EXPECT_FALSE(ini.LoadFromFile(nullptr, nullptr, 0));
  EXPECT_FALSE(ini.LoadFromFile("missing.ini", nullptr, 0));
  // Two loads have failed by now but one line is expected, so a null path is turned down without a
  // message while a missing file is logged.
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"KaFile: File open failed: missing.ini\n"}));
  EXPECT_STREQ(ini.GetName(), "");
  // The file is written before the file system is taken away, so the last load fails for want of a
  // file system and not for want of the file.
  Write("game.ini", "x = 1");
  kaSetBaseFileSystem(nullptr);
  EXPECT_FALSE(ini.LoadFromFile("game.ini", nullptr, 0));
}

TEST_F(IniFileTest, ResolvesReferences) {
  Write("other.ini", "[s]\nk = \"from other\"\n");
  // A reference has four parts after "@>": file, section, key and default. The default steps in
  // when the file, section or key is missing, and it may be empty, as the reference to section t
  // shows. Three or five parts make it plain text that is stored as written. A missing target file
  // costs a log line but does not fail the load.
  ASSERT_TRUE(
      ini.LoadFromBuffer("[r]\n"
                         "found = \"@>other.ini:s:k:fallback\"\n"
                         "noKey = \"@>other.ini:s:none:fallback\"\n"
                         "emptyDefault = \"@>other.ini:t:k:\"\n"
                         "noFile = \"@>missing.ini:s:k:fallback\"\n"
                         "three = \"@>other.ini:s:k\"\n"
                         "five = \"@>other.ini:s:k:d:e\"\n"
                         "short = \"@>\"\n"))
      << ini.GetErrorText();
  EXPECT_EQ(Dump(ini), (std::vector<std::string>{"[r]", "found=from other", "noKey=fallback",
                                                 "emptyDefault=", "noFile=fallback", "three=@>other.ini:s:k",
                                                 "five=@>other.ini:s:k:d:e", "short=@>"}));
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"KaFile: File open failed: missing.ini\n"}));
  // Set through the interface, too.
  ini.SetValue("r", "later", "@>other.ini:s:k:fallback");
  // Resolution happens when the value is set, so what is stored is the target's text and not the
  // reference.
  EXPECT_EQ(ValueOf(ini, "r", "later"), "from other");
}

TEST_F(IniFileTest, FollowsReferencesOneLevel) {
  // These files refer to themselves, to each other and along a chain, so following references
  // without limit would not end for the first three.
  Write("self.ini", "[s]\nk = \"@>self.ini:s:k:d\"\n");
  Write("a.ini", "[s]\nk = \"@>b.ini:s:k:d\"\n");
  Write("b.ini", "[s]\nk = \"@>a.ini:s:k:d\"\n");
  Write("c.ini", "[s]\nk = \"@>d.ini:s:k:d\"\n");
  Write("d.ini", "[s]\nk = \"@>e.ini:s:k:d\"\n");
  Write("e.ini", "[s]\nk = end\n");
  const struct {
    const char* file;
    const char* stored;
  } cases[] = {
      {"self.ini", "@>self.ini:s:k:d"},  // the file's own reference, as written
      {"a.ini", "@>a.ini:s:k:d"},        // b's reference back to a
      {"c.ini", "@>e.ini:s:k:d"},        // one step of the chain c, d, e
  };
  for (const auto& c : cases) {
    // Loading c.ini meets a reference to d.ini and fetches k from there. That value is itself a
    // reference, to e.ini, and is stored unresolved, so the text "end" is not reached. The same
    // single step ends the loop between a and b.
    KaIni doc;
    ASSERT_TRUE(doc.LoadFromFile(c.file, nullptr, 0)) << doc.GetErrorText();
    EXPECT_EQ(ValueOf(doc, "s", "k"), c.stored) << c.file;
  }
  // Checked after all three loads, so that a file opened for a reference and not given back would
  // show up here too.
  EXPECT_EQ(kaGetOpeningFiles(), 0);
}

}  // namespace
}  // namespace ka_base
