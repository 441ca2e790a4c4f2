/*
 * Checks how a tree of heap-allocated nodes is linked, counted and deleted. Build hangs six traced
 * nodes under a root that lives on the stack, and each traced node writes its name to g_deleted as
 * it dies, so a test can compare the order or the number of deletions. The tree owns its nodes: no
 * test deletes one itself.
 */
#include "ka_named_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ka_base {
namespace {

// Records the names of deleted nodes in order.
std::vector<std::string> g_deleted;

struct TracedNode : KaNamedNode {
  explicit TracedNode(const char* name) : KaNamedNode(name) {}
  ~TracedNode() {
    // The subtrees go first: release them here so the order shows this node after them.
    ReleaseAll();
    g_deleted.push_back(GetName());
  }
};

// root: a (children a1, a2), b (child b1), c
void Build(KaNamedNode& root) {
  auto* a = new TracedNode("a");
  auto* b = new TracedNode("b");
  root.AddChild(a);
  root.AddChild(b);
  root.AddChild(new TracedNode("c"));
  a->AddChild(new TracedNode("a1"));
  a->AddChild(new TracedNode("a2"));
  b->AddChild(new TracedNode("b1"));
}

class NamedNode : public ::testing::Test {
 protected:
  // The record outlives a single test, and the tests compare its whole contents or its size, so it
  // has to start empty.
  void SetUp() override { g_deleted.clear(); }
};

TEST_F(NamedNode, CountsTheChainOfChildren) {
  KaNamedNode root("top");
  EXPECT_EQ(root.CountChildren(), 0);
  Build(root);
  EXPECT_EQ(root.CountChildren(), 3);
  EXPECT_EQ(root.FirstChild()->CountChildren(), 2);
  EXPECT_STREQ(root.FirstChild()->NextSibling()->GetName(), "b");
}

TEST_F(NamedNode, ReleaseAllDeletesEachNodeAfterItsSubtrees) {
  KaNamedNode root("top");
  Build(root);
  root.ReleaseAll();
  EXPECT_EQ(root.FirstChild(), nullptr);
  EXPECT_EQ(root.NextSibling(), nullptr);
  // A node's children go first, then its next sibling, then the node itself: a1 waits for a2, b
  // waits for b1 and c, and a, the head of the chain, comes last.
  EXPECT_EQ(g_deleted, (std::vector<std::string>{"a2", "a1", "b1", "c", "b", "a"}));
}

TEST_F(NamedNode, ReleaseDeletesTheWholeTree) {
  KaNamedNode root("top");
  Build(root);
  root.Release();
  EXPECT_EQ(root.CountChildren(), 0);
  EXPECT_EQ(g_deleted.size(), 6u);
}

TEST_F(NamedNode, TheRootsAndTheirShutdown) {
  EXPECT_STREQ(KaNamedNode::Root().GetName(), "Root");
  EXPECT_STREQ(KaNamedNode::AloneRoot().GetName(), "AloneRoot");
  KaNamedNode::Root().AddChild(new TracedNode("x"));
  KaNamedNode::ShutdownRoots();
  EXPECT_EQ(KaNamedNode::Root().CountChildren(), 0);
  EXPECT_EQ(g_deleted, (std::vector<std::string>{"x"}));
  KaNamedNode::ShutdownRoots();  // a second shut-down finds nothing
}

TEST_F(NamedNode, ADestroyedNodeReleasesItsTree) {
  {
    KaNamedNode root("top");
    Build(root);
  }
  EXPECT_EQ(g_deleted.size(), 6u);
}

}  // namespace
}  // namespace ka_base
