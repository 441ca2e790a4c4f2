// KaXmlNode: one node of an XML document tree: an element (a tag node, with attributes and
// children) or a piece of text inside an element (a text item).
//
// Contract:
//  - Nodes come from one process-wide pool that XmlStaticInit creates and XmlStaticShutdown
//    destroys, at start-up and shut-down of the base. Without the pool Create answers null and
//    Delete does nothing (the pool took the nodes' memory with it).
//  - A node owns its children: Delete removes the whole subtree.
//  - Attribute names are compared exactly (byte by byte); GetAttributes lists them in that order.
//  - The pool takes no lock: documents are built and read on one thread.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>

#include "ka_str.h"

namespace ka_base {

template <class T, int N>
class KaBlockPool;

class KaXmlNode {
 public:
  enum Kind : uint8_t { kTag = 1, kText = 2 };

  // Orders attribute names by their bytes; finds them by C string without making a KaStr.
  struct NameLess {
    using is_transparent = void;
    bool operator()(const KaStr& a, const KaStr& b) const { return std::strcmp(a.c_str(), b.c_str()) < 0; }
    bool operator()(const KaStr& a, const char* b) const { return std::strcmp(a.c_str(), b) < 0; }
    bool operator()(const char* a, const KaStr& b) const { return std::strcmp(a, b.c_str()) < 0; }
  };
  using AttributeMap = std::map<KaStr, KaStr, NameLess>;

  // A new node of that kind with that name (a tag's name, or a text item's text; null reads as
  // ""). Without a parent it stands alone; with one it is inserted before the sibling given (a
  // child of that parent), or appended as the parent's last child when the sibling is null.
  // Null when there is no pool or no memory.
  static KaXmlNode* Create(Kind kind, const char* name, KaXmlNode* parent, KaXmlNode* before);
  // Deletes the node's children, unlinks it from its parent and gives it back to the pool.
  // Null is ignored.
  static void Delete(KaXmlNode* node);

  Kind GetKind() const { return m_kind; }
  bool IsTag() const { return m_kind == kTag; }
  KaXmlNode* GetParent() const { return m_parent; }
  KaXmlNode* GetFirstChild() const { return m_firstChild; }
  KaXmlNode* GetNextSibling() const { return m_nextSibling; }
  // The tag's name, or the text item's text.
  const char* GetName() const { return m_name.c_str(); }

  // The attribute's value, null when the node has no such attribute.
  const char* GetAttribute(const char* name) const;
  // The attribute's value, "" when the node has no such attribute.
  const char* GetAttributeText(const char* name) const;
  // Sets the attribute; a name that is there already gets the new value. Null reads as "".
  void SetAttribute(const char* name, const char* value);
  const AttributeMap& GetAttributes() const { return m_attributes; }

 private:
  // The pool constructs every node of a chunk once and destroys them when it is cleared; Create
  // and Delete only set and reset the fields.
  template <class T, int N>
  friend class KaBlockPool;
  KaXmlNode() = default;
  ~KaXmlNode() = default;
  KaXmlNode(const KaXmlNode&) = delete;
  KaXmlNode& operator=(const KaXmlNode&) = delete;

  // Links the node into parent's children before the sibling (appended when it is null).
  void Link(KaXmlNode* parent, KaXmlNode* before);
  // Takes the node out of its parent's children.
  void Unlink();
  // Gives the node's text back and returns the node to the pool.
  void Release();

  Kind m_kind = kTag;
  KaXmlNode* m_parent = nullptr;
  KaXmlNode* m_firstChild = nullptr;
  // Kept so that appending a child, which parsing does for every node, does not walk the siblings.
  KaXmlNode* m_lastChild = nullptr;
  KaXmlNode* m_nextSibling = nullptr;
  KaStr m_name;
  AttributeMap m_attributes;
};

// Creates the node pool (1,000 nodes a chunk); a pool that is there already is kept.
void XmlStaticInit();
// Destroys the node pool. Nodes still in use are reported to the base's logger "Base" as
// "XmlStaticShutdown error: total %d, alloc %d\n" (nodes made, nodes in use), and the pool appends
// its leak line to "block_leak.txt" when they take more than 64 KB. Every node is invalid after.
void XmlStaticShutdown();
// Nodes handed out by the pool and not deleted; 0 without a pool.
int XmlNodesInUse();

}  // namespace ka_base
