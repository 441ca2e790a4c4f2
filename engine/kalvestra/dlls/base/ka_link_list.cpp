#include "ka_link_list.h"

#include "ka_assert.h"

namespace ka_base {

KaLinkList::KaLinkList(void* object) : head(this), next(this), prev(this), object(object) {}

KaLinkList::~KaLinkList() { Remove(); }

void KaLinkList::AddTail(KaLinkList* node) { Insert(node, true); }

void KaLinkList::AddHead(KaLinkList* node) { Insert(node, false); }

void KaLinkList::Insert(KaLinkList* node, bool atTail) {
  KA_ASSERT(IsHead() && node != this);
  // A head with members cannot join another list: its members would be lost.
  KA_ASSERT(!node->IsHead() || node->IsAlone());
  // First out of its old place, which may be right beside the new one.
  node->Unlink();
  KaLinkList* before = atTail ? prev : this;
  KaLinkList* after = atTail ? this : next;
  node->head = this;
  node->prev = before;
  node->next = after;
  before->next = node;
  after->prev = node;
}

void KaLinkList::Remove() {
  if (IsHead()) {
    while (!IsAlone()) next->Unlink();
  } else {
    Unlink();
  }
}

void KaLinkList::Unlink() {
  prev->next = next;
  next->prev = prev;
  head = this;
  next = this;
  prev = this;
}

}  // namespace ka_base
