/*
 * Checks the growable array KaList, which keeps ArrayNum elements in use out of ArrayMax allocated
 * and has a null Data while nothing is allocated. Bad indexes and sizes throw a const char*. The
 * element types are chosen for what they show: int for counts and order, Counted for the pairing
 * of constructors and destructors, KaStr for elements whose text must survive moves and copies.
 */
#include <gtest/gtest.h>

#include "ka_str.h"
#include "kac_list.h"

namespace ka_base {
namespace {

// An element type with a constructor that counts the live elements, so that every slot a list
// constructs is seen to be destroyed again.
struct Counted {
  static int live;
  int value = -1;
  Counted() { ++live; }
  Counted(const Counted& other) : value(other.value) { ++live; }
  // Assignment overwrites an object that is already counted, so live stays the same.
  Counted& operator=(const Counted&) = default;
  ~Counted() { --live; }
};
int Counted::live = 0;

TEST(KaList, AddGrowsAndKeepsTheInvariant) {
  KaList<int> list;
  EXPECT_EQ(list.Num(), 0);
  EXPECT_EQ(list.Data, nullptr);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(list.Add(i * 3), i);
    // ASSERT ends the test at the first broken invariant, before further elements are added.
    ASSERT_LE(list.ArrayNum, list.ArrayMax);
  }
  EXPECT_EQ(list.Num(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(list[i], i * 3);
}

TEST(KaList, AccessNeedsAnIndexBelowTheCount) {
  KaList<int> list;
  EXPECT_THROW(list[0], const char*);
  list.Add(7);
  list.Resize(8);
  EXPECT_EQ(list[0], 7);
  EXPECT_THROW(list[1], const char*);  // allocated, but not in use
  EXPECT_THROW(list[-1], const char*);
  const KaList<int>& view = list;
  EXPECT_THROW(view[1], const char*);
}

TEST(KaList, ResizeKeepsTheFirstElementsAndCutsTheCount) {
  KaList<int> list;
  for (int i = 0; i < 6; ++i) list.Add(i);
  list.Resize(10);
  EXPECT_EQ(list.ArrayMax, 10);
  EXPECT_EQ(list.ArrayNum, 6);
  list.Resize(3);
  EXPECT_EQ(list.ArrayMax, 3);
  EXPECT_EQ(list.ArrayNum, 3);
  EXPECT_EQ(list[2], 2);
  int* data = list.Data;
  list.Resize(3);  // the current size: nothing moves
  EXPECT_EQ(list.Data, data);
  list.Resize(0);
  EXPECT_EQ(list.Data, nullptr);
  EXPECT_EQ(list.ArrayNum, 0);
  EXPECT_EQ(list.ArrayMax, 0);
  EXPECT_THROW(list.Resize(-1), const char*);
}

TEST(KaList, ElementsWithConstructorsAreConstructedAndDestroyed) {
  {
    KaList<Counted> list;
    list.Resize(5);
    // All 5 allocated slots are constructed, although none is in use yet.
    EXPECT_EQ(Counted::live, 5);
    EXPECT_EQ(list.ArrayNum, 0);
    Counted c;
    c.value = 9;
    list.Add(c);
    list.Resize(2);
    EXPECT_EQ(list[0].value, 9);
    // Two slots remain in the list, and the local c is the third live object.
    EXPECT_EQ(Counted::live, 3);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(KaList, RemoveMovesTheLaterElementsDown) {
  KaList<KaStr> list;
  for (const char* text : {"a", "b", "c", "d"}) list.Add(KaStr(text));
  list.Remove(1);
  ASSERT_EQ(list.Num(), 3);
  EXPECT_STREQ(list[0].c_str(), "a");
  EXPECT_STREQ(list[1].c_str(), "c");
  EXPECT_STREQ(list[2].c_str(), "d");
  list.Remove(2);
  EXPECT_EQ(list.Num(), 2);
  // Two elements are left, so index 2 is now one past the end.
  EXPECT_THROW(list.Remove(2), const char*);
  list.Empty();
  EXPECT_EQ(list.Num(), 0);
  EXPECT_EQ(list.Data, nullptr);
}

TEST(KaList, AddOfAnOwnElementSurvivesGrowing) {
  KaList<KaStr> list;
  list.Add(KaStr("an element well beyond the inline buffer"));
  while (list.ArrayNum < list.ArrayMax) list.Add(list[0]);
  list.Add(list[0]);  // this one grows the list, freeing the block list[0] lived in
  // The loop above stops when ArrayNum equals ArrayMax, so the last Add has to grow whatever the
  // growth step is.
  EXPECT_STREQ(list[list.Num() - 1].c_str(), "an element well beyond the inline buffer");
}

TEST(KaList, CopiesAreIndependent) {
  KaList<KaStr> a;
  a.Add(KaStr("one"));
  a.Add(KaStr("two"));
  KaList<KaStr> b(a);
  KaList<KaStr> c;
  c.Add(KaStr("old"));
  c = a;
  // Changed after both copies were made, so b (copy constructed) and c (assigned over an older
  // element) would show the new text if they shared it.
  a[0] = "changed";
  EXPECT_EQ(b.Num(), 2);
  EXPECT_STREQ(b[0].c_str(), "one");
  EXPECT_STREQ(c[1].c_str(), "two");
  // Self-assignment must not destroy the elements before they are copied.
  c = c;
  EXPECT_STREQ(c[0].c_str(), "one");
}

}  // namespace
}  // namespace ka_base
