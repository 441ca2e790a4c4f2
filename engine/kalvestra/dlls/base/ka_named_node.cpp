#include "ka_named_node.h"

#include "ka_assert.h"

namespace ka_base {

namespace {

// Defined in this order so that the process exit destroys "AloneRoot" before "Root".
KaNamedNode g_root("Root");
KaNamedNode g_aloneRoot("AloneRoot");

}  // namespace

KaNamedNode::KaNamedNode(const char* name) : m_name(name) {}

KaNamedNode::~KaNamedNode() { ReleaseAll(); }

void KaNamedNode::AddChild(KaNamedNode* node) {
  KA_ASSERT(node != nullptr && node != this && node->m_nextSibling == nullptr);
  KaNamedNode** link = &m_firstChild;
  while (*link != nullptr) link = &(*link)->m_nextSibling;
  *link = node;
}

void KaNamedNode::ReleaseAll() {
  // Deleting a node runs its own ReleaseAll first, so each subtree goes depth first.
  delete m_firstChild;
  m_firstChild = nullptr;
  delete m_nextSibling;
  m_nextSibling = nullptr;
}

void KaNamedNode::Release() {
  // ReleaseAll on a child also deletes the siblings behind it and clears its sibling link, so
  // the walk ends after the first child; what remains is this node's own ReleaseAll.
  for (KaNamedNode* child = m_firstChild; child != nullptr; child = child->m_nextSibling) child->ReleaseAll();
  ReleaseAll();
}

int KaNamedNode::CountChildren() const {
  int count = 0;
  for (const KaNamedNode* child = m_firstChild; child != nullptr; child = child->m_nextSibling) ++count;
  return count;
}

KaNamedNode& KaNamedNode::Root() { return g_root; }

KaNamedNode& KaNamedNode::AloneRoot() { return g_aloneRoot; }

void KaNamedNode::ShutdownRoots() { g_root.Release(); }

}  // namespace ka_base
