#include "ka_xml_node.h"

#include "ka_base.h"
#include "ka_block_pool.h"
#include "ka_log.h"

namespace ka_base {

namespace {

using KaXmlNodePool = KaBlockPool<KaXmlNode, 1000>;

// The one pool of every document's nodes, between XmlStaticInit and XmlStaticShutdown.
KaXmlNodePool* g_nodePool = nullptr;

}  // namespace

KaXmlNode* KaXmlNode::Create(Kind kind, const char* name, KaXmlNode* parent, KaXmlNode* before) {
  if (g_nodePool == nullptr) return nullptr;
  KaXmlNode* node = g_nodePool->Alloc();
  if (node == nullptr) return nullptr;
  // The pool hands nodes out as Release left them: unlinked, without text or attributes.
  node->m_kind = kind;
  node->m_name = name;
  if (parent != nullptr) node->Link(parent, before);
  return node;
}

void KaXmlNode::Delete(KaXmlNode* node) {
  if (node == nullptr || g_nodePool == nullptr) return;
  node->Unlink();
  // Children first, without recursion, so that a tree of any depth is freed: go down to a node
  // without children, free it (it is its parent's first child), and go on from the parent.
  KaXmlNode* n = node;
  for (;;) {
    while (n->m_firstChild != nullptr) n = n->m_firstChild;
    if (n == node) break;
    KaXmlNode* parent = n->m_parent;
    parent->m_firstChild = n->m_nextSibling;
    if (parent->m_firstChild == nullptr) parent->m_lastChild = nullptr;
    n->Release();
    n = parent;
  }
  node->Release();
}

void KaXmlNode::Link(KaXmlNode* parent, KaXmlNode* before) {
  m_parent = parent;
  if (before == nullptr || before->m_parent != parent) {
    // Appended; a sibling that is not the parent's child cannot be inserted before.
    if (parent->m_lastChild != nullptr) {
      parent->m_lastChild->m_nextSibling = this;
    } else {
      parent->m_firstChild = this;
    }
    parent->m_lastChild = this;
    return;
  }
  KaXmlNode** link = &parent->m_firstChild;
  while (*link != before) link = &(*link)->m_nextSibling;
  m_nextSibling = before;
  *link = this;
}

void KaXmlNode::Unlink() {
  if (m_parent == nullptr) return;
  KaXmlNode* previous = nullptr;
  KaXmlNode** link = &m_parent->m_firstChild;
  while (*link != this) {
    previous = *link;
    link = &previous->m_nextSibling;
  }
  *link = m_nextSibling;
  if (m_parent->m_lastChild == this) m_parent->m_lastChild = previous;
  m_parent = nullptr;
  m_nextSibling = nullptr;
}

void KaXmlNode::Release() {
  m_parent = nullptr;
  m_firstChild = nullptr;
  m_lastChild = nullptr;
  m_nextSibling = nullptr;
  m_name.FreeData();
  m_attributes.clear();
  g_nodePool->Free(this);
}

const char* KaXmlNode::GetAttribute(const char* name) const {
  const auto found = m_attributes.find(name != nullptr ? name : "");
  return found != m_attributes.end() ? found->second.c_str() : nullptr;
}

const char* KaXmlNode::GetAttributeText(const char* name) const {
  const char* value = GetAttribute(name);
  return value != nullptr ? value : "";
}

void KaXmlNode::SetAttribute(const char* name, const char* value) {
  const char* key = name != nullptr ? name : "";
  const auto found = m_attributes.find(key);
  if (found != m_attributes.end()) {
    found->second = value;
  } else {
    m_attributes.emplace(key, value);
  }
}

void XmlStaticInit() {
  if (g_nodePool == nullptr) g_nodePool = new KaXmlNodePool;
}

void XmlStaticShutdown() {
  if (g_nodePool == nullptr) return;
  if (g_nodePool->Active() != 0) {
    KaLog::Error(kaGetBaseLog(), "XmlStaticShutdown error: total %d, alloc %d\n", g_nodePool->Total(),
                 g_nodePool->Active());
  }
  // The pool's destructor clears it, which writes the leak line for a large leak.
  delete g_nodePool;
  g_nodePool = nullptr;
}

int XmlNodesInUse() { return g_nodePool != nullptr ? g_nodePool->Active() : 0; }

}  // namespace ka_base
