// KaXmlDoc: an XML document held as a tree of KaXmlNode, built by the parser's callbacks (Parse
// and LoadFile of KaXml) or by hand (AddRootTag, SetNodeAttribute, KaXmlNode::Create).
//
// Contract:
//  - The document owns its tree; Clear and the destructor give every node back to the pool.
//  - Parsing adds to what is there: the first element read becomes the root when there is none,
//    every later one a child of the current node (the element being read). So a text parsed after
//    AddRootTag lands under that root. A failed parse leaves what was built up to the error.
//  - An element read while the document has a root but no current node (a second text parsed
//    after the first one completed) cannot stand in the tree; the document still owns it and
//    frees it with the tree, so it is never lost to the pool.
//  - Nodes come from the process-wide pool (ka_xml_node.h): XmlStaticInit must have run.
#pragma once

#include "ka_xml.h"
#include "ka_xml_node.h"
#include "kac_list.h"

namespace ka_base {

class KaXmlDoc : public KaXml {
 public:
  KaXmlDoc();
  ~KaXmlDoc() override;

  // Frees the tree: no root, no current node. The declaration text stays.
  void Clear();
  // Creates the root tag node and makes it current; null (nothing changes) when there is a root.
  KaXmlNode* AddRootTag(const char* name);
  // Sets (or replaces) the node's attribute; false for a null node.
  bool SetNodeAttribute(KaXmlNode* node, const char* name, const char* value);

  KaXmlNode* GetRoot() const { return m_root; }
  // The node that parsing adds to: the element being read, null outside every element.
  KaXmlNode* GetCurrent() const { return m_current; }
  // The text of the last declaration or processing instruction read (its name, a space, its
  // content); by default " version=\"1.0\" encoding=\"gb2312\"".
  const KaStr& GetDeclaration() const { return m_declaration; }

  void OnInstruction(const char* text) override;
  // Adds a tag node (the root when there is none, else the current node's last child) and makes
  // it current. Asserts "szTag" (a name is given) and "szTagName" (the node was made).
  void OnStartTag(const char* szTag) override;
  // The current node's parent becomes current.
  void OnEmptyTagEnd() override;
  // Sets the attribute on the current node; a repeated name replaces the value.
  void OnAttribute(const char* name, const char* value) override;
  // The current node's parent becomes current.
  void OnEndTag(const char* name) override;
  // Adds a text item as the current node's last child. Asserts "szItem" (a text is given) and
  // "szItemContent" (the node was made).
  void OnText(const char* szItem) override;

 private:
  // A node of that kind as the current node's last child; one made without a current node is
  // kept in the detached list.
  KaXmlNode* AddNode(KaXmlNode::Kind kind, const char* name);
  // The current node's parent becomes current.
  void CloseCurrent();

  KaXmlNode* m_root;
  KaXmlNode* m_current;
  KaStr m_declaration;
  // Nodes made while no node was current.
  KaList<KaXmlNode*> m_detached;
};

}  // namespace ka_base
