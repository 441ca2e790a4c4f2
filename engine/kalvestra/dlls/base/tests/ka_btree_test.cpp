/*
 * Exercises a B-tree of int pointers keyed by signed 32-bit numbers, in which FindLowerBound
 * answers the object of the first leaf whose key is not below the key asked. Small fixed cases pin
 * down splitting, the empty tree and equal keys. A long random run then applies the same changes
 * to a multimap and compares both after each step. TreeChecker supplies the structural half of
 * that comparison: it follows the child, sibling and parent links and collects the leaves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "kac_btree.h"

namespace ka_base {
namespace {

using Tree = kac_btree<int>;
using Node = Tree::Node;

// Walks the whole tree, checks its structure and answers the leaves from left to right.
class TreeChecker {
 public:
  explicit TreeChecker(const Tree& tree) : m_tree(tree) {}

  std::vector<const Node*> Leaves() {
    m_leaves.clear();
    m_leafDepth = -1;
    const Node* root = m_tree.Root();
    if (root == nullptr) return m_leaves;
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->next, nullptr);
    EXPECT_EQ(root->prev, nullptr);
    EXPECT_EQ(root->object, nullptr);
    Check(root, 0);
    // Equal neighbours are allowed because the tree holds duplicate keys.
    for (size_t i = 1; i < m_leaves.size(); ++i) EXPECT_LE(m_leaves[i - 1]->key, m_leaves[i]->key);
    return m_leaves;
  }

 private:
  // Answers the largest key below node.
  int32_t Check(const Node* node, int depth) {
    // A non-null object marks a leaf. The first leaf reached fixes the depth that the others must
    // share.
    if (node->object != nullptr) {
      EXPECT_EQ(node->numChildren, 0);
      if (m_leafDepth < 0) m_leafDepth = depth;
      EXPECT_EQ(depth, m_leafDepth) << "leaves at different depths";
      m_leaves.push_back(node);
      return node->key;
    }
    EXPECT_LE(node->numChildren, Tree::maxChildrenPerNode);
    // The root is exempt from the minimum: a tree emptied by Remove keeps a root with no children.
    if (node != m_tree.Root()) {
      EXPECT_GE(node->numChildren, 2) << "inner node with too few children";
    }
    int count = 0;
    int32_t largest = INT32_MIN;
    const Node* previous = nullptr;
    for (const Node* child = node->firstChild; child != nullptr; child = child->next) {
      EXPECT_EQ(child->parent, node);
      EXPECT_EQ(child->prev, previous);
      largest = std::max(largest, Check(child, depth + 1));
      previous = child;
      ++count;
    }
    EXPECT_EQ(node->lastChild, previous);
    EXPECT_EQ(node->numChildren, count);
    // Without children there is no largest key, and largest is still INT32_MIN, so the key of an
    // empty root is not checked.
    if (count > 0) {
      EXPECT_EQ(node->key, largest) << "inner key is not the largest key below it";
    }
    return largest;
  }

  const Tree& m_tree;
  std::vector<const Node*> m_leaves;
  int m_leafDepth = -1;
};

// Counts by following the links, so the result does not depend on numChildren.
int ChildCount(const Node* node) {
  int count = 0;
  for (const Node* child = node->firstChild; child != nullptr; child = child->next) ++count;
  return count;
}

TEST(KaBTree, FifthInsertionPutsANewRootAboveTheSplitRoot) {
  Tree tree;
  int objects[5] = {};
  const int32_t keys[5] = {40, 10, 30, 20, 25};
  for (int i = 0; i < 4; ++i) ASSERT_NE(tree.Insert(&objects[i], keys[i]), nullptr);
  ASSERT_EQ(tree.Root()->numChildren, 4);
  EXPECT_NE(tree.Root()->firstChild->object, nullptr);
  EXPECT_EQ(tree.Root()->key, 40);

  ASSERT_NE(tree.Insert(&objects[4], keys[4]), nullptr);
  const Node* root = tree.Root();
  ASSERT_EQ(root->numChildren, 2);
  EXPECT_EQ(root->firstChild->object, nullptr);
  EXPECT_EQ(root->lastChild->object, nullptr);
  EXPECT_EQ(ChildCount(root->firstChild) + ChildCount(root->lastChild), 5);
  EXPECT_EQ(TreeChecker(tree).Leaves().size(), 5u);

  // In key order the leaves are 10, 20, 25, 30, 40, held by objects 1, 3, 4, 2, 0. So 21 leads to
  // 25 (object 4), 26 to 30 (object 2), and 41 lies past the end.
  EXPECT_EQ(tree.FindLowerBound(21), &objects[4]);
  EXPECT_EQ(tree.FindLowerBound(26), &objects[2]);
  EXPECT_EQ(tree.FindLowerBound(INT32_MIN), &objects[1]);
  EXPECT_EQ(tree.FindLowerBound(41), nullptr);
}

TEST(KaBTree, EmptyTreeAnswersNull) {
  Tree tree;
  EXPECT_EQ(tree.FindLowerBound(0), nullptr);
  ASSERT_TRUE(tree.Init());
  EXPECT_EQ(tree.FindLowerBound(INT32_MIN), nullptr);
  int object = 0;
  tree.Remove(tree.Insert(&object, 7));
  EXPECT_EQ(tree.FindLowerBound(INT32_MIN), nullptr);
  EXPECT_EQ(tree.Root()->numChildren, 0);
}

TEST(KaBTree, EqualKeysAnswerTheMostRecentlyInserted) {
  Tree tree;
  int k32 = 0, first64 = 0, last64 = 0, k128 = 0, negative = 0;
  tree.Insert(&k32, 32);
  tree.Insert(&first64, 64);
  tree.Insert(&last64, 64);
  tree.Insert(&k128, 128);
  EXPECT_EQ(tree.FindLowerBound(33), &last64);
  EXPECT_EQ(tree.FindLowerBound(64), &last64);
  EXPECT_EQ(tree.FindLowerBound(65), &k128);
  EXPECT_EQ(tree.FindLowerBound(129), nullptr);
  // Keys compare as signed numbers.
  tree.Insert(&negative, -5);
  EXPECT_EQ(tree.FindLowerBound(-10), &negative);
  // Compared as unsigned, -5 would sort above 128 and this search would not reach 32.
  EXPECT_EQ(tree.FindLowerBound(-4), &k32);
}

// Random insertions and removals against a model in which a new entry goes in front of the entries
// of equal key, as in the tree.
TEST(KaBTree, RandomChangesMatchAModel) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const int keyRange = seed % 2 == 0 ? 16 : 1000;  // few distinct keys, or many
    // Ranges from 8 for seed 1 to 281 for seed 40, so both shallow and deeper trees occur.
    const int maxSize = 1 + static_cast<int>(seed * 7 % 300);
    Tree tree;
    std::vector<int> objects(4000);
    std::multimap<int32_t, int> model;  // key -> object index
    std::vector<Node*> leafOf(objects.size(), nullptr);
    std::vector<int> live;
    for (int step = 0; step < 1500; ++step) {
      // Below maxSize about two steps in three insert; at maxSize the step must remove, and an
      // empty tree must insert.
      const bool insert = live.empty() || (static_cast<int>(live.size()) < maxSize && random() % 3 != 0);
      if (insert) {
        const int index = step;
        // Shifts a quarter of the range below zero: keys run from -4 to 11, or from -250 to 749.
        const int32_t key = static_cast<int32_t>(random() % keyRange) - keyRange / 4;
        leafOf[index] = tree.Insert(&objects[index], key);
        ASSERT_NE(leafOf[index], nullptr);
        // The hint places the entry in front of its equals; a plain emplace would put it behind
        // them and disagree with the tree.
        model.emplace_hint(model.lower_bound(key), key, index);
        live.push_back(index);
      } else {
        const size_t which = random() % live.size();
        const int index = live[which];
        live[which] = live.back();
        live.pop_back();
        const int32_t key = leafOf[index]->key;
        auto [from, to] = model.equal_range(key);
        // Equal keys share a range, so the index picks out the very entry whose leaf is removed.
        model.erase(std::find_if(from, to, [index](const auto& entry) { return entry.second == index; }));
        tree.Remove(leafOf[index]);
      }
      const std::vector<const Node*> leaves = TreeChecker(tree).Leaves();
      ASSERT_EQ(leaves.size(), model.size());
      // The checker's EXPECT failures do not stop the test, so this ends the run at the first
      // broken step.
      if (HasFailure()) return;
      // Starts one below the smallest possible key and ends above the largest, so searches that
      // must answer null are included.
      for (int probe = -keyRange / 4 - 1; probe <= keyRange; probe += keyRange > 100 ? 37 : 1) {
        auto expected = model.lower_bound(probe);
        int* want = expected == model.end() ? nullptr : &objects[expected->second];
        ASSERT_EQ(tree.FindLowerBound(probe), want) << "lower bound of " << probe << " at step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace ka_base
