/*
 * Checks splitting text into strings or integers and joining a directory with a name. The split
 * functions append to a list and return how many pieces they added, so the tests compare both the
 * count and the contents, with empty pieces kept and skipped.
 */
#include "ka_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ka_base {
namespace {

// Copies the pieces into standard strings, so that whole lists can be compared and printed on
// failure.
std::vector<std::string> Pieces(const KaList<KaStr>& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Num(); ++i) out.push_back(list[i].c_str());
  return out;
}

using Strings = std::vector<std::string>;

// Each character of the delimiter text separates on its own. A delimiter ends the piece before it
// and opens no new one at the end of the text: "a," gives one piece and "a,," gives "a" and "".
// Empty text still gives one empty piece unless empty ones are skipped.
TEST(SplitString, PiecesWithAndWithoutEmptyOnes) {
  struct Case {
    const char* text;
    const char* delimiters;
    Strings kept;
    Strings skipped;
  };
  const Case cases[] = {
      {"a,,b", ",", {"a", "", "b"}, {"a", "b"}},
      {"", ",", {""}, {}},
      {"a,", ",", {"a"}, {"a"}},  // no trailing empty piece
      {",a", ",", {"", "a"}, {"a"}},
      {",", ",", {""}, {}},
      {"a,,", ",", {"a", ""}, {"a"}},
      {"abc", ",", {"abc"}, {"abc"}},
      {" /zone:3\t/a:b:c \r\n", " \t\r\n", {"", "/zone:3", "/a:b:c", "", ""}, {"/zone:3", "/a:b:c"}},
      {"a piece well beyond the inline buffer;b",
       ";",
       {"a piece well beyond the inline buffer", "b"},
       {"a piece well beyond the inline buffer", "b"}},
  };
  for (const Case& c : cases) {
    KaList<KaStr> kept;
    EXPECT_EQ(SplitString(c.text, c.delimiters, kept, false), static_cast<int>(c.kept.size())) << c.text;
    EXPECT_EQ(Pieces(kept), c.kept) << c.text;
    KaList<KaStr> skipped;
    EXPECT_EQ(SplitString(c.text, c.delimiters, skipped, true), static_cast<int>(c.skipped.size())) << c.text;
    EXPECT_EQ(Pieces(skipped), c.skipped) << c.text;
  }
}

TEST(SplitString, AppendsToWhatTheListHolds) {
  KaList<KaStr> list;
  list.Add(KaStr("first"));
  // The result counts only the two new pieces, not the three now in the list.
  EXPECT_EQ(SplitString("x y", " ", list, true), 2);
  EXPECT_EQ(Pieces(list), (Strings{"first", "x", "y"}));
}

// Reading stops at the first non-digit, so "3x" gives 3, while "y" and the empty piece give 0. A
// kept empty piece thus holds its position as a zero.
TEST(SplitInts, ReadsEachPieceWithAtoi) {
  KaList<int> values;
  EXPECT_EQ(SplitInts("1,,-2,3x,y", ",", values, false), 5);
  ASSERT_EQ(values.Num(), 5);
  const int expected[] = {1, 0, -2, 3, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i], expected[i]) << i;
  KaList<int> skipped;
  EXPECT_EQ(SplitInts("1,,2", ",", skipped, true), 2);
  EXPECT_EQ(skipped[1], 2);
}

// A one-character directory gets no separator, so "a" and "b" give "ab", while "c:" is long enough
// to get one. An empty name still leaves the separator: "dir" becomes "dir\".
TEST(JoinPath, SeparatorOnlyAfterALongerDirectoryWithoutOne) {
  struct Case {
    const char* directory;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"a", "b", "ab"}, {"dir", "b", "dir\\b"}, {"dir\\", "b", "dir\\b"}, {"dir/", "b", "dir/b"},
      {"", "b", "b"},   {"\\", "b", "\\b"},     {"c:", "b", "c:\\b"},     {"dir", "", "dir\\"},
  };
  for (const Case& c : cases) {
    // The old text shows that the result replaces what the string held.
    KaStr out("previous");
    JoinPath(out, c.directory, c.name);
    EXPECT_STREQ(out.c_str(), c.path) << c.directory << " + " << c.name;
  }
}

TEST(JoinPath, OutMayBeTheDirectory) {
  KaStr path("log");
  // The directory argument points into the string being written, so its text must not be lost
  // before it has been used.
  JoinPath(path, path.c_str(), "game.log");
  EXPECT_STREQ(path.c_str(), "log\\game.log");
}

}  // namespace
}  // namespace ka_base
