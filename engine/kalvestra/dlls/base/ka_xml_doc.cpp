/*
 * Turns the parser's callbacks into a node tree, using the current node as a cursor: a start tag
 * moves it down to the new node, an element's end moves it back up, and attributes and text land
 * where it stands.
 */
#include "ka_xml_doc.h"

#include "ka_assert.h"

namespace ka_base {

KaXmlDoc::KaXmlDoc()
    : m_root(nullptr), m_current(nullptr), m_declaration(" version=\"1.0\" encoding=\"gb2312\"") {}

KaXmlDoc::~KaXmlDoc() { Clear(); }

void KaXmlDoc::Clear() {
  KaXmlNode::Delete(m_root);
  for (int i = 0; i < m_detached.Num(); ++i) KaXmlNode::Delete(m_detached[i]);
  // Emptying the list matters because the destructor runs Clear again, and a pointer left here
  // would be deleted twice.
  m_detached.Resize(0);
  m_root = nullptr;
  m_current = nullptr;
}

KaXmlNode* KaXmlDoc::AddRootTag(const char* name) {
  if (m_root != nullptr) return nullptr;
  m_root = KaXmlNode::Create(KaXmlNode::kTag, name, nullptr, nullptr);
  m_current = m_root;
  return m_root;
}

bool KaXmlDoc::SetNodeAttribute(KaXmlNode* node, const char* name, const char* value) {
  if (node == nullptr) return false;
  node->SetAttribute(name, value);
  return true;
}

KaXmlNode* KaXmlDoc::AddNode(KaXmlNode::Kind kind, const char* name) {
  // After a completed "<a/>", parsing "<b><c/></b>" makes b without a parent, so b is listed; c is
  // linked under b and goes with it, unlisted.
  KaXmlNode* node = KaXmlNode::Create(kind, name, m_current, nullptr);
  // Standing alone, it would be out of every tree's reach: keep it where Clear finds it.
  if (node != nullptr && m_current == nullptr) m_detached.Add(node);
  return node;
}

void KaXmlDoc::CloseCurrent() {
  // The root has no parent, so closing it leaves no current node.
  if (m_current != nullptr) m_current = m_current->GetParent();
}

void KaXmlDoc::OnInstruction(const char* text) { m_declaration = text; }

void KaXmlDoc::OnStartTag(const char* szTag) {
  KA_ASSERT(szTag);
  KaXmlNode* node = m_root == nullptr ? AddRootTag(szTag) : AddNode(KaXmlNode::kTag, szTag);
  const char* szTagName = node != nullptr ? node->GetName() : nullptr;
  KA_ASSERT(szTagName);
  m_current = node;
}

void KaXmlDoc::OnEmptyTagEnd() { CloseCurrent(); }

// Without a current node the attribute is dropped, since SetNodeAttribute refuses null.
void KaXmlDoc::OnAttribute(const char* name, const char* value) { SetNodeAttribute(m_current, name, value); }

void KaXmlDoc::OnEndTag(const char*) { CloseCurrent(); }

void KaXmlDoc::OnText(const char* szItem) {
  KA_ASSERT(szItem);
  KaXmlNode* node = AddNode(KaXmlNode::kText, szItem);
  const char* szItemContent = node != nullptr ? node->GetName() : nullptr;
  KA_ASSERT(szItemContent);
}

}  // namespace ka_base
