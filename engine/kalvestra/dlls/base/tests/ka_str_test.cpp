/*
 * Exercises the string class through its public methods, watching both the text and the capacity.
 * Short texts sit in an inline buffer of 20 bytes; longer ones move to a heap buffer that grows in
 * steps of 32. Many tests pass a string a pointer into its own buffer, since growing, moving or
 * overwriting that buffer could destroy the source before it is read. Other tables fix the edges
 * of searching, cutting and replacing: null, empty, negative and past-the-end arguments.
 */
#include "ka_str.h"

#include <gtest/gtest.h>

#include <string>

#include "ka_dynamic_block_alloc.h"

namespace ka_base {
namespace {

// Builds the copy from Length() rather than from the terminator, so a stored length that disagrees
// with the text shows up in the comparison.
std::string Text(const KaStr& s) { return std::string(s.c_str(), s.Length()); }

TEST(KaStr, StartsEmptyInItsInlineBuffer) {
  KaStr s;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Capacity(), 20);
  EXPECT_STREQ(s.c_str(), "");
  KaStr fromNull(static_cast<const char*>(nullptr));
  EXPECT_STREQ(fromNull.c_str(), "");
}

TEST(KaStr, CapacityGrowsInStepsOf32) {
  struct Case {
    int length;
    int capacity;
  };
  // The inline buffer holds 19 characters; beyond, length + 1 rounds up to a multiple of 32.
  const Case cases[] = {{0, 20}, {19, 20}, {20, 32}, {31, 32}, {32, 64}, {63, 64}, {64, 96}, {1000, 1024}};
  // Length 31 needs 32 bytes with its terminator and just fits; length 32 needs 33 and takes the
  // next step, 64.
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    KaStr s(text.c_str());
    EXPECT_EQ(s.Capacity(), c.capacity) << c.length;
    EXPECT_EQ(Text(s), text);
  }
}

TEST(KaStr, AppendingPastTheInlineBufferKeepsTheText) {
  KaStr s("0123456789012345678");  // 19 characters, inline
  ASSERT_EQ(s.Capacity(), 20);
  s.Append("9");
  EXPECT_EQ(s.Capacity(), 32);
  EXPECT_STREQ(s.c_str(), "01234567890123456789");
  s.Append("abcdefghijklm");  // 33 bytes with the terminator
  EXPECT_EQ(s.Capacity(), 64);
  EXPECT_STREQ(s.c_str(), "01234567890123456789abcdefghijklm");
}

TEST(KaStr, GrowsInPlaceIntoTheFreeSpaceBehindItsBuffer) {
  // 41 bytes with the terminator round up to 64.
  const std::string head(40, 'a');
  KaStr s(head.c_str());  // a 64-byte heap buffer
  const KaDynamicBlockAlloc::Block* block = KaDynamicBlockAlloc::FromPayload(const_cast<char*>(s.c_str()));
  // The buffer was split off a larger free block, whose rest stands right behind it.
  ASSERT_TRUE(block->next != nullptr && block->next->IsFree());
  const char* before = s.c_str();
  s.Append(std::string(100, 'b').c_str());  // 141 bytes: a 160-byte buffer
  // An unchanged address shows that the block was extended over its free neighbour instead of
  // being copied to a new one.
  EXPECT_EQ(s.c_str(), before);
  EXPECT_EQ(s.Capacity(), 160);
  EXPECT_EQ(Text(s), head + std::string(100, 'b'));
}

TEST(KaStr, AppendTakesAtMostNCharactersAndStopsAtTheTerminator) {
  KaStr s("ab");
  // The count is an upper limit: 2 takes "cd" of "cdef", while 10 stops at the end of "xy". A
  // count of 0 and a null text both append nothing.
  s.Append("cdef", 2);
  EXPECT_STREQ(s.c_str(), "abcd");
  s.Append("xy", 10);
  EXPECT_STREQ(s.c_str(), "abcdxy");
  s.Append("zzz", 0);
  s.Append(nullptr, 5);
  s.Append(KaStr("!"));
  EXPECT_STREQ(s.c_str(), "abcdxy!");
  EXPECT_EQ(s.Length(), 7);
}

TEST(KaStr, AppendOfItsOwnTextSurvivesGrowing) {
  KaStr s("abcdefghijklmnop");  // 16 characters, inline
  // The result needs 33 bytes, so the text moves from the inline buffer to a 64-byte heap buffer
  // while the source still points into the old one. The source must be read before the old buffer
  // is given up or reused.
  s.Append(s.c_str());
  EXPECT_STREQ(s.c_str(), "abcdefghijklmnopabcdefghijklmnop");
  s.Append(s);  // 64 characters, from a 64-byte buffer to 96
  EXPECT_EQ(s.Length(), 64);
  EXPECT_EQ(Text(s),
            std::string("abcdefghijklmnop") + "abcdefghijklmnop" + "abcdefghijklmnop" + "abcdefghijklmnop");
  // 66 characters still fit the 96-byte buffer, so this append copies within one buffer. Offset 60
  // is 12 into the fourth copy of the 16 letters, which is "m".
  s.Append(s.c_str() + 60, 2);
  EXPECT_EQ(Text(s).substr(64), "mn");
}

TEST(KaStr, SelfAssignmentIsANoOp) {
  // One text is inline and one on the heap, as the two kinds of buffer may take different paths.
  // Each goes through assignment from the object, Assign from its own pointer and assignment from
  // its own pointer.
  for (const char* text : {"short", "a text well beyond the inline buffer"}) {
    KaStr s(text);
    KaStr& alias = s;
    s = alias;
    EXPECT_STREQ(s.c_str(), text);
    s.Assign(s.c_str());
    EXPECT_STREQ(s.c_str(), text);
    s = s.c_str();
    EXPECT_STREQ(s.c_str(), text);
  }
}

TEST(KaStr, AssignOfATextInsideTheOwnBufferMovesItToTheFront) {
  KaStr s("a text well beyond the inline buffer");
  int capacity = s.Capacity();
  // Offset 7 skips "a text ". Source and target overlap in the same buffer, so the copy must cope
  // with overlap, and the shorter text needs no new buffer.
  s.Assign(s.c_str() + 7);
  EXPECT_STREQ(s.c_str(), "well beyond the inline buffer");
  EXPECT_EQ(s.Capacity(), capacity);
  s.Assign(s.c_str() + s.Length());  // the terminator: the empty text
  EXPECT_TRUE(s.IsEmpty());
}

TEST(KaStr, AssignCopiesAndNullEmpties) {
  KaStr s("a text well beyond the inline buffer");
  s.Assign("short");
  EXPECT_STREQ(s.c_str(), "short");
  EXPECT_EQ(s.Length(), 5);
  s.Assign(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(s.c_str(), "");
}

TEST(KaStr, CopiesAreIndependent) {
  KaStr a("a text well beyond the inline buffer");
  KaStr b(a);
  KaStr c;
  c = a;
  // Changing the source after both kinds of copy shows that neither shares its buffer.
  a.Assign("changed");
  EXPECT_STREQ(b.c_str(), "a text well beyond the inline buffer");
  EXPECT_TRUE(b == c);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
}

TEST(KaStr, EqualityComparesBytesExactly) {
  EXPECT_TRUE(KaStr("abc") == KaStr("abc"));
  EXPECT_FALSE(KaStr("abc") == KaStr("ABC"));
  EXPECT_FALSE(KaStr("abc") == KaStr("abcd"));
  EXPECT_TRUE(KaStr() == KaStr(""));
}

TEST(KaStr, IndexReachesTheTerminatorButNoFurther) {
  KaStr s("abc");
  const KaStr& cs = s;
  EXPECT_EQ(cs[0], 'a');
  // Index 3 equals the length and reads the terminator; 4 and -1 fail the range assertion, which
  // throws.
  EXPECT_EQ(cs[3], '\0');
  s[1] = 'X';
  EXPECT_STREQ(s.c_str(), "aXc");
  EXPECT_THROW(cs[4], const char*);
  EXPECT_THROW(s[-1], const char*);
}

TEST(KaStr, FindExactAndInexact) {
  KaStr s("Hello hello HELLO");
  struct Case {
    const char* sub;
    int start;
    int subLength;
    bool exact;
    int found;
  };
  // A sub length of -1 takes the whole sub text, while 2 cuts "lox" to "lo", found at 3. An empty
  // sub text is found at the start position itself, up to and including the length 17. A negative
  // start counts as 0, and null is not found.
  const Case cases[] = {
      {"hello", 0, -1, true, 6},   {"hello", 0, -1, false, 0}, {"hello", 1, -1, false, 6},
      {"hello", 7, -1, false, 12}, {"hello", 7, -1, true, -1}, {"HELLO", 12, -1, true, 12},
      {"HELLO", 13, -1, true, -1}, {"lox", 0, 2, true, 3},     {"x", 0, -1, true, -1},
      {"", 4, -1, true, 4},        {"", 17, -1, true, 17},     {"", 18, -1, true, -1},
      {"Hello", -3, -1, true, 0},  {nullptr, 0, -1, true, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.Find(c.sub, c.start, c.subLength, c.exact), c.found)
        << (c.sub ? c.sub : "(null)") << " from " << c.start;
  }
  // Beyond length - sub length nothing can match.
  EXPECT_EQ(KaStr("ab").Find("abc"), -1);
}

TEST(KaStr, ReplaceEveryNonOverlappingOccurrence) {
  struct Case {
    const char* text;
    const char* oldText;
    const char* newText;
    const char* result;
  };
  // The search goes left to right and resumes behind each match, so "aaa" with "aa" replaced gives
  // "ba". An empty old text changes nothing, a null new text deletes the matches, and matching
  // respects case.
  const Case cases[] = {
      {"a.b.c", ".", "\\", "a\\b\\c"},
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"},
      {"abc", "x", "y", "abc"},
      {"abc", "", "y", "abc"},
      {"abc", "b", "", "ac"},
      {"abc", "b", nullptr, "ac"},
      {"[Y][Y]", "[Y]", "08", "0808"},
      {"x", "x", "a replacement beyond the inline buffer", "a replacement beyond the inline buffer"},
      {"ABab", "ab", "-", "AB-"},
  };
  for (const Case& c : cases) {
    KaStr s(c.text);
    s.Replace(c.oldText, c.newText);
    EXPECT_STREQ(s.c_str(), c.result) << c.text << " " << c.oldText;
  }
}

TEST(KaStr, ReplaceWithTheOwnText) {
  KaStr s("ab");
  // The new text is the string's own buffer, so it must stay readable as "ab" until the result is
  // built: "ab" for the "a", then the remaining "b".
  s.Replace("a", s.c_str());
  EXPECT_STREQ(s.c_str(), "abb");
}

TEST(KaStr, MidAndLeftStayInsideTheText) {
  KaStr s("abcdef");
  struct Case {
    int start;
    int count;
    const char* result;
  };
  // A count of -1 runs to the end, and a count too large is cut there. A start at or past the
  // length, or below 0, gives the empty text instead of failing.
  const Case cases[] = {{0, -1, "abcdef"}, {2, 2, "cd"}, {4, 10, "ef"}, {5, -1, "f"}, {6, -1, ""},
                        {6, 1, ""},        {9, 2, ""},   {-1, 2, ""},   {0, 0, ""}};
  for (const Case& c : cases) {
    // The output starts with a text of its own, so a call that returned early without clearing it
    // would fail the cases that expect an empty result.
    KaStr out("previous");
    s.Mid(out, c.start, c.count);
    EXPECT_STREQ(out.c_str(), c.result) << c.start << "," << c.count;
  }
  KaStr out;
  s.Left(out, 3);
  EXPECT_STREQ(out.c_str(), "abc");
  s.Left(out, -1);
  EXPECT_STREQ(out.c_str(), "abcdef");
  KaStr().Mid(out, 0, -1);
  EXPECT_STREQ(out.c_str(), "");
}

TEST(KaStr, MidIntoItself) {
  KaStr s("a text well beyond the inline buffer");
  // Source and output are the same object, so the piece must be taken before the output is
  // cleared.
  s.Mid(s, 7, 4);
  EXPECT_STREQ(s.c_str(), "well");
  s.Left(s, 2);
  EXPECT_STREQ(s.c_str(), "we");
}

TEST(KaStr, ToForwardSlashes) {
  struct Case {
    const char* text;
    bool ensureTrailing;
    const char* result;
  };
  // The trailing slash is added only when asked for and only when none is there after the
  // conversion, so "a\\b\\" does not end in two. The empty text becomes "/".
  const Case cases[] = {{"a\\b\\c", false, "a/b/c"},
                        {"a\\b\\", false, "a/b/"},
                        {"a\\b", true, "a/b/"},
                        {"a\\b\\", true, "a/b/"},
                        {"a/", true, "a/"},
                        {"", true, "/"},
                        {"", false, ""}};
  for (const Case& c : cases) {
    KaStr s(c.text);
    s.ToForwardSlashes(c.ensureTrailing);
    EXPECT_STREQ(s.c_str(), c.result) << c.text << " " << c.ensureTrailing;
  }
}

TEST(KaStr, ReAllocateGrowsOnlyWhenNeeded) {
  KaStr s("keep");
  // 10 already fits in the inline 20, so nothing changes; 100 rounds up to 128 and 200 to 224.
  s.ReAllocate(10, true);
  EXPECT_EQ(s.Capacity(), 20);
  EXPECT_STREQ(s.c_str(), "keep");
  s.ReAllocate(100, true);
  EXPECT_EQ(s.Capacity(), 128);
  EXPECT_STREQ(s.c_str(), "keep");
  // With false the old text is dropped as the buffer grows, leaving the string empty.
  s.ReAllocate(200, false);
  EXPECT_EQ(s.Capacity(), 224);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_THROW(s.ReAllocate(0, true), const char*);
}

TEST(KaStr, FreeDataReturnsToTheInlineBuffer) {
  KaStr s("a text well beyond the inline buffer");
  s.FreeData();
  EXPECT_EQ(s.Capacity(), 20);
  EXPECT_TRUE(s.IsEmpty());
  // The string stays usable after its data is freed.
  s.Assign("again");
  EXPECT_STREQ(s.c_str(), "again");
}

}  // namespace
}  // namespace ka_base
