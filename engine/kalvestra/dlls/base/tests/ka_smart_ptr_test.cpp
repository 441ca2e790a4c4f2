/*
 * Checks the reference-counted pointer by counting live objects instead of reading reference
 * counts. Constructors and destructors move one global counter, the tests compare it after copies,
 * moves and resets, and the fixture requires it to be back at zero once a test's local pointers
 * are gone.
 */
#include "ka_smart_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace ka_base {
namespace {

// Shared by all tests in this file, so an object leaked by one would also upset the counts of the
// next.
std::atomic<int> g_alive{0};

struct Tracked {
  explicit Tracked(int v) : value(v) { ++g_alive; }
  virtual ~Tracked() { --g_alive; }
  int value;
};

// Counts its own destructor runs through the pointer, which must outlive the object.
struct DerivedTracked : Tracked {
  explicit DerivedTracked(int v, int* destroyed) : Tracked(v), destroyed(destroyed) {}
  ~DerivedTracked() override { ++*destroyed; }
  int* destroyed;
};

class SmartPtrTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(g_alive, 0) << "an object leaked or was deleted twice"; }
};

TEST_F(SmartPtrTest, LastReferenceDeletesTheObject) {
  SmartPtr<Tracked> a(new Tracked(7));
  EXPECT_EQ(a->value, 7);
  EXPECT_EQ((*a).value, 7);
  {
    SmartPtr<Tracked> b(a);
    SmartPtr<Tracked> c;
    c = b;
    EXPECT_EQ(c.Get(), a.Get());
    EXPECT_EQ(g_alive, 1);
  }
  EXPECT_EQ(g_alive, 1);
  a.reset();
  EXPECT_TRUE(a.IsNull());
  EXPECT_FALSE(a);
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(g_alive, 0);
}

TEST_F(SmartPtrTest, AssigningReleasesThePreviousObject) {
  SmartPtr<Tracked> a(new Tracked(1));
  SmartPtr<Tracked> b(new Tracked(2));
  // Drops the only reference to object 1, leaving object 2 with two owners.
  a = b;
  EXPECT_EQ(g_alive, 1);
  EXPECT_EQ(a->value, 2);
  a.reset(new Tracked(3));
  EXPECT_EQ(g_alive, 2);
  EXPECT_EQ(b->value, 2);
  EXPECT_EQ(a->value, 3);
}

TEST_F(SmartPtrTest, SelfAssignmentKeepsTheObject) {
  SmartPtr<Tracked> a(new Tracked(5));
  // A second name for the same pointer, so source and target are identical below. Releasing the
  // old reference before taking the new one would delete the object.
  SmartPtr<Tracked>& same = a;
  a = same;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->value, 5);
  a = std::move(same);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->value, 5);
}

TEST_F(SmartPtrTest, MovingTransfersTheReference) {
  SmartPtr<Tracked> a(new Tracked(4));
  SmartPtr<Tracked> b(std::move(a));
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(b->value, 4);
  SmartPtr<Tracked> c(new Tracked(9));
  c = std::move(b);
  EXPECT_EQ(g_alive, 1);
  EXPECT_EQ(c->value, 4);
}

TEST_F(SmartPtrTest, NullWrapsToAnEmptyPointer) {
  SmartPtr<Tracked> a(nullptr);
  EXPECT_TRUE(a.IsNull());
  SmartPtr<Tracked> b(a);
  EXPECT_TRUE(b.IsNull());
}

TEST_F(SmartPtrTest, DeletesThroughTheVirtualDestructor) {
  int destroyed = 0;
  { SmartPtr<Tracked> a(new DerivedTracked(1, &destroyed)); }
  EXPECT_EQ(destroyed, 1);
}

TEST_F(SmartPtrTest, CopiesOnManyThreadsDeleteOnce) {
  SmartPtr<Tracked> shared(new Tracked(1));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Capturing by value gives each thread its own reference; the loops then raise and lower the
    // one shared count from four threads at once.
    threads.emplace_back([shared] {
      for (int i = 0; i < 50000; ++i) {
        SmartPtr<Tracked> copy(shared);
        SmartPtr<Tracked> other;
        other = copy;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // One object left means no thread deleted it early; the reset must then find itself the last
  // owner.
  EXPECT_EQ(g_alive, 1);
  shared.reset();
  EXPECT_EQ(g_alive, 0);
}

}  // namespace
}  // namespace ka_base
