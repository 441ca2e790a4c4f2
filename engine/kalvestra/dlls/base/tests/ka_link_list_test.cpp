/*
 * Exercises an intrusive circular list in which heads and members are the same type and an
 * unlinked node points at itself. The tests embed a node in an Item and read a list back through
 * Ids, which also checks the links of each member it passes, so comparing the order checks the
 * ring as well. They cover moving, removal, destruction and misuse that throws a const char*.
 */
#include "ka_link_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace ka_base {
namespace {

// A record that embeds its node, as events and scripts do.
struct Item {
  int id;
  KaLinkList node;
  explicit Item(int i) : id(i), node(this) {}
};

// Walks until the ring closes on the head, so an empty list gives an empty vector. For the last
// member Next() is the head, so the head's back link is checked too.
std::vector<int> Ids(const KaLinkList& list) {
  std::vector<int> ids;
  for (KaLinkList* n = list.Next(); n != &list; n = n->Next()) {
    EXPECT_EQ(n->Head(), &list);
    EXPECT_EQ(n->Next()->Prev(), n);
    ids.push_back(n->Object<Item>()->id);
  }
  return ids;
}

TEST(KaLinkList, ANewNodeStandsAlone) {
  KaLinkList node;
  EXPECT_TRUE(node.IsAlone());
  EXPECT_TRUE(node.IsHead());
  EXPECT_EQ(node.Head(), &node);
  EXPECT_EQ(node.Next(), &node);
  EXPECT_EQ(node.Prev(), &node);
  // Removing a node that is in no list changes nothing.
  node.Remove();
  EXPECT_TRUE(node.IsAlone());
}

TEST(KaLinkList, MembersKeepTheirOrder) {
  KaLinkList list;
  Item a(1), b(2), c(3);
  list.AddTail(&a.node);
  list.AddTail(&b.node);
  list.AddHead(&c.node);
  EXPECT_EQ(Ids(list), (std::vector<int>{3, 1, 2}));
  EXPECT_FALSE(a.node.IsHead());
  EXPECT_EQ(list.Prev(), &b.node);
  list.AddTail(&c.node);  // moves within the list
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
  list.AddTail(&c.node);  // already last
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
}

TEST(KaLinkList, RemovingAMemberMakesItStandAlone) {
  KaLinkList list;
  Item a(1), b(2), c(3);
  for (Item* item : {&a, &b, &c}) list.AddTail(&item->node);
  b.node.Remove();
  EXPECT_TRUE(b.node.IsAlone());
  EXPECT_EQ(b.node.Head(), &b.node);
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));
}

TEST(KaLinkList, AddingToAnotherListMovesTheNode) {
  KaLinkList first, second;
  Item a(1), b(2);
  first.AddTail(&a.node);
  first.AddTail(&b.node);
  second.AddTail(&a.node);
  EXPECT_EQ(Ids(first), (std::vector<int>{2}));
  EXPECT_EQ(Ids(second), (std::vector<int>{1}));
}

TEST(KaLinkList, RemovingAHeadReleasesEveryMember) {
  KaLinkList list;
  Item a(1), b(2);
  list.AddTail(&a.node);
  list.AddTail(&b.node);
  list.Remove();
  EXPECT_TRUE(list.IsAlone());
  EXPECT_TRUE(a.node.IsAlone());
  EXPECT_TRUE(b.node.IsAlone());
}

TEST(KaLinkList, DestroyedNodesLeaveTheirList) {
  KaLinkList list;
  Item a(1);
  {
    // b dies at the brace while still linked, so its neighbours must be joined around it.
    Item b(2);
    list.AddTail(&a.node);
    list.AddTail(&b.node);
  }
  EXPECT_EQ(Ids(list), (std::vector<int>{1}));
  Item c(3);
  {
    // Here the head dies before its member, and c must not keep a link to it.
    KaLinkList shortLived;
    shortLived.AddTail(&c.node);
  }
  EXPECT_TRUE(c.node.IsAlone());
}

TEST(KaLinkList, MisuseFailsItsAssertion) {
  KaLinkList list, other;
  Item a(1), b(2);
  list.AddTail(&a.node);
  EXPECT_THROW(a.node.AddTail(&b.node), const char*);  // a member heads nothing
  EXPECT_THROW(list.AddTail(&list), const char*);
  other.AddTail(&b.node);
  EXPECT_THROW(list.AddTail(&other), const char*);  // a head with members
  // The refused calls must leave both lists as they were.
  EXPECT_EQ(Ids(list), (std::vector<int>{1}));
  EXPECT_EQ(Ids(other), (std::vector<int>{2}));
}

}  // namespace
}  // namespace ka_base
