// KaNamedNode: a tree of named nodes. Each node has a first child and a next sibling, so the
// children of a node form a singly linked chain. Two process-wide roots exist, "Root" and
// "AloneRoot"; the base releases the tree under "Root" when it shuts down, and both roots
// release what they still hold when the process exits ("AloneRoot" first).
//
// Ownership: a node linked into a tree is owned by it and is deleted by the release operations,
// so every linked node must have been made with new. Records may derive from KaNamedNode to hang
// their data in a tree; the tree deletes them through the virtual destructor. Nodes cannot be
// copied.
#pragma once

#include "ka_str.h"

namespace ka_base {

class KaNamedNode {
 public:
  explicit KaNamedNode(const char* name);
  // Releases the child and sibling subtrees (ReleaseAll).
  virtual ~KaNamedNode();

  KaNamedNode(const KaNamedNode&) = delete;
  KaNamedNode& operator=(const KaNamedNode&) = delete;

  const char* GetName() const { return m_name.c_str(); }
  KaNamedNode* FirstChild() const { return m_firstChild; }
  KaNamedNode* NextSibling() const { return m_nextSibling; }

  // Appends node, made with new and not linked anywhere, as the last child; the tree owns it.
  void AddChild(KaNamedNode* node);

  // Deletes the first-child subtree, then the next-sibling subtree, each node after its own
  // subtrees, and sets each link to null once its subtree is gone.
  void ReleaseAll();
  // Releases the subtrees of each child in turn, then does ReleaseAll on this node.
  void Release();
  // The number of nodes in the chain of children.
  int CountChildren() const;

  // The two process-wide roots.
  static KaNamedNode& Root();
  static KaNamedNode& AloneRoot();
  // Releases the tree under "Root"; run by the base at shut-down.
  static void ShutdownRoots();

 private:
  KaStr m_name;
  KaNamedNode* m_firstChild = nullptr;
  KaNamedNode* m_nextSibling = nullptr;
};

}  // namespace ka_base
