// KaLinkList: a node of an intrusive circular doubly linked list. Records that are kept in
// lists (events, broadcast connections, scripts) embed a node and link it; no list allocates.
//
// A node standing alone points to itself (head, next and prev). A list is a head node whose head
// is itself; its members are linked in a circle with it through next and prev, and each member's
// head is the list's head node. The object pointer names the record a node is embedded in, so
// that walking a list reaches the records.
//
// A node unlinks itself when it is destroyed; a head being destroyed makes all its members stand
// alone. Nodes cannot be copied: a copy would not be in the circle its links point into.
#pragma once

namespace ka_base {

class KaLinkList {
 public:
  // A node standing alone, embedded in object (which may be null, e.g. for a list head).
  explicit KaLinkList(void* object = nullptr);
  ~KaLinkList();

  KaLinkList(const KaLinkList&) = delete;
  KaLinkList& operator=(const KaLinkList&) = delete;

  // Links node at the end (AddTail) or the front (AddHead) of the list this node heads; a node
  // that belongs to a list is taken out of it first. This node must not be a member itself, and
  // node must not be this node.
  void AddTail(KaLinkList* node);
  void AddHead(KaLinkList* node);

  // On a member: unlinks it and makes it stand alone. On a head: does that to every member until
  // the head is alone. On a node standing alone: nothing.
  void Remove();

  // True when the node is not linked with any other node.
  bool IsAlone() const { return next == this; }
  // True when the node heads a list (alone or with members).
  bool IsHead() const { return head == this; }

  // The list head this node belongs to (itself for a head or a node standing alone).
  KaLinkList* Head() const { return head; }
  // The neighbours in the circle; from a head, Next() is the first member, Prev() the last, and
  // walking ends when the head is reached again.
  KaLinkList* Next() const { return next; }
  KaLinkList* Prev() const { return prev; }

  // The record the node is embedded in.
  template <class T>
  T* Object() const {
    return static_cast<T*>(object);
  }
  void SetObject(void* owner) { object = owner; }

 private:
  void Insert(KaLinkList* node, bool atTail);
  void Unlink();

  KaLinkList* head;
  KaLinkList* next;
  KaLinkList* prev;
  void* object;
};

}  // namespace ka_base
