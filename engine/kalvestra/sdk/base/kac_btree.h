// kac_btree: a B-tree of objects keyed by a signed 32-bit integer, answering lower-bound searches.
//
// The objects sit in the leaves, in ascending key order from left to right; every inner node carries
// the largest key below it, so a search walks right along a row to the first node whose key is large
// enough and steps down. An inner node has at most maxChildrenPerNode children, and every inner node
// but the root at least two; all leaves lie at the same depth. Several objects may share a key: a
// new leaf goes in front of the leaves of equal key, so a search finds the most recently inserted of
// them (the free-block tree of KaDynamicBlockAlloc thereby hands out the most recently freed block
// of a size, which is still warm in the cache).
//
// Nodes come from a KaBlockPool. The tree takes no lock: its owner uses it from one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ka_assert.h"
#include "ka_block_pool.h"

namespace ka_base {

template <class T>
class kac_btree {
 public:
  static constexpr int maxChildrenPerNode = 4;

  struct Node {
    int32_t key;
    T* object;  // the stored object; set exactly for leaves
    Node* parent;
    Node* next;  // siblings under the same parent, in key order
    Node* prev;
    int numChildren;
    Node* firstChild;
    Node* lastChild;
  };

  constexpr kac_btree() = default;
  kac_btree(const kac_btree&) = delete;
  kac_btree& operator=(const kac_btree&) = delete;

  // Creates the (empty) root if there is none yet; false when no node can be had. Insert does it
  // too, so a tree also works without it.
  bool Init() {
    if (m_root == nullptr) m_root = NewNode(0, nullptr);
    return m_root != nullptr;
  }

  // Discards every node, root included; every leaf handed out is invalid afterwards. The node pool
  // reports a large leak when many leaves were still in the tree.
  void Clear() {
    m_root = nullptr;
    m_nodes.Clear();
  }

  // Stores object (not null) under key and answers its leaf, the handle for Remove. Null, with the
  // tree unchanged, when no node can be had.
  Node* Insert(T* object, int32_t key) {
    // Every level may split once, a full root adds a level above it (two nodes), and the leaf
    // itself needs one: take them all now so a refused chunk cannot leave half a change.
    if (!Init() || !m_nodes.Reserve(Height() + 2)) return nullptr;
    if (m_root->numChildren >= maxChildrenPerNode) {
      Node* oldRoot = m_root;
      m_root = NewNode(oldRoot->key, nullptr);
      LinkChild(m_root, oldRoot, nullptr);
      Split(oldRoot);
    }
    Node* leaf = NewNode(key, object);
    Node* node = m_root;
    if (node->numChildren == 0) {
      node->key = key;
      LinkChild(node, leaf, nullptr);
      return leaf;
    }
    for (;;) {
      if (key > node->key) node->key = key;
      Node* child = node->firstChild;
      while (child->key < key && child->next != nullptr) child = child->next;
      if (child->object == nullptr && child->numChildren >= maxChildrenPerNode) {
        Node* left = Split(child);
        if (key <= left->key) child = left;
      }
      if (child->object != nullptr) {
        // The chosen leaf has a key below the new one only when it ends the row.
        LinkChild(node, leaf, key > child->key ? nullptr : child);
        return leaf;
      }
      node = child;
    }
  }

  // Takes a leaf of Insert out of the tree; the leaf is invalid afterwards.
  void Remove(Node* node) {
    KA_ASSERT(node->object != NULL);
    Node* parent = node->parent;
    UnlinkChild(node);
    Node* current = parent;
    while (current != m_root && current->numChildren <= 1) {
      Node* merged;
      if (current->next != nullptr) {
        merged = current->next;
        Merge(current, merged);
      } else {
        merged = current;
        Merge(current->prev, merged);
      }
      if (merged->lastChild->key < merged->key) merged->key = merged->lastChild->key;
      if (merged->numChildren > maxChildrenPerNode) {
        // The split gives the parent back the child the merge took: nothing above needs merging.
        Split(merged);
        current = merged;
        break;
      }
      current = merged->parent;
    }
    for (Node* up = current; up != nullptr; up = up->parent) {
      if (up->lastChild != nullptr && up->lastChild->key < up->key) up->key = up->lastChild->key;
    }
    m_nodes.Free(node);
    if (m_root->numChildren == 1 && m_root->firstChild->object == nullptr) {
      Node* oldRoot = m_root;
      m_root = oldRoot->firstChild;
      m_root->parent = nullptr;
      m_nodes.Free(oldRoot);
    }
  }

  // The object of the first leaf whose key is at least key: the smallest such key, and of several
  // leaves with it the most recently inserted. Null when the tree is empty or every key is below.
  T* FindLowerBound(int32_t key) const {
    if (m_root == nullptr) return nullptr;
    Node* node = m_root->firstChild;
    while (node != nullptr) {
      while (node->next != nullptr && node->key < key) node = node->next;
      if (node->object != nullptr) return node->key >= key ? node->object : nullptr;
      node = node->firstChild;
    }
    return nullptr;
  }

  // The root (null before the first Init or Insert), for inspection.
  const Node* Root() const { return m_root; }

 private:
  Node* NewNode(int32_t key, T* object) {
    Node* node = m_nodes.Alloc();
    if (node != nullptr) *node = Node{key, object, nullptr, nullptr, nullptr, 0, nullptr, nullptr};
    return node;
  }

  // Levels of inner nodes from the root down to the leaves.
  int Height() const {
    int height = 0;
    for (const Node* node = m_root; node != nullptr && node->object == nullptr; node = node->firstChild) {
      ++height;
    }
    return height;
  }

  // Links node under parent in front of sibling (a child of parent), or last when sibling is null.
  static void LinkChild(Node* parent, Node* node, Node* sibling) {
    node->parent = parent;
    node->next = sibling;
    node->prev = sibling != nullptr ? sibling->prev : parent->lastChild;
    if (node->prev != nullptr) {
      node->prev->next = node;
    } else {
      parent->firstChild = node;
    }
    if (sibling != nullptr) {
      sibling->prev = node;
    } else {
      parent->lastChild = node;
    }
    ++parent->numChildren;
  }

  static void UnlinkChild(Node* node) {
    Node* parent = node->parent;
    if (node->prev != nullptr) {
      node->prev->next = node->next;
    } else {
      parent->firstChild = node->next;
    }
    if (node->next != nullptr) {
      node->next->prev = node->prev;
    } else {
      parent->lastChild = node->prev;
    }
    --parent->numChildren;
  }

  // Moves the first half of node's children into a new node placed in front of it under the same
  // parent, and answers the new node. Only Reserve'd nodes are used, so this cannot fail.
  Node* Split(Node* node) {
    KA_ASSERT(node->parent->numChildren < maxChildrenPerNode);
    Node* left = NewNode(0, nullptr);
    for (int moved = node->numChildren / 2; moved > 0; --moved) {
      Node* child = node->firstChild;
      UnlinkChild(child);
      LinkChild(left, child, nullptr);
    }
    left->key = left->lastChild->key;
    LinkChild(node->parent, left, node);
    return left;
  }

  // Puts node1's children in front of those of its next sibling node2 and discards node1.
  void Merge(Node* node1, Node* node2) {
    KA_ASSERT(node1->parent == node2->parent);
    KA_ASSERT(node1->next == node2 && node2->prev == node1);
    KA_ASSERT(node1->object == NULL && node2->object == NULL);
    KA_ASSERT(node1->numChildren >= 1 && node2->numChildren >= 1);
    while (node1->lastChild != nullptr) {
      Node* child = node1->lastChild;
      UnlinkChild(child);
      LinkChild(node2, child, node2->firstChild);
    }
    UnlinkChild(node1);
    m_nodes.Free(node1);
  }

  Node* m_root = nullptr;
  KaBlockPool<Node, 128> m_nodes;
};

}  // namespace ka_base
