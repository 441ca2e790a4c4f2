// KaBlockPool: a pool of fixed-size elements taken from the C run-time heap in chunks of N.
//
// The pool never gives single elements back to the C run-time heap: a freed element goes to the
// front of the pool's free list and is handed out again by the next Alloc. Only Clear (and the
// destructor) releases the chunks. The element constructors run once, when their chunk is taken,
// and the destructors once, when Clear releases it; Alloc and Free neither construct nor destroy,
// so a caller that needs a fresh value sets it after Alloc.
//
// A pool takes no lock: its owner uses it from one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace ka_base {

// Appends "block N, total T, active A, size S, leak L." to "block_leak.txt" when a pool is
// cleared with more than 64 KB of elements still in use (see KaBlockPool::Clear).
void kaBlockPoolReportLeak(int elementsPerChunk, int total, int active, int elementSize);

template <class T, int N>
class KaBlockPool {
  static_assert(N > 0, "a chunk holds at least one element");
  static_assert(alignof(T) <= alignof(std::max_align_t), "chunks come from malloc");

  // A link word followed by the caller's T. The link is set only while the element is free.
  struct Element {
    Element* link;
    alignas(T) unsigned char value[sizeof(T)];
  };
  // One C run-time allocation: N elements followed by the link to the next chunk.
  struct Chunk {
    Element elements[N];
    Chunk* next;
  };

 public:
  // The bytes one element takes in a chunk: the link word and the T, with padding.
  static constexpr int kElementSize = static_cast<int>(sizeof(Element));

  constexpr KaBlockPool() = default;
  ~KaBlockPool() { Clear(); }

  KaBlockPool(const KaBlockPool&) = delete;
  KaBlockPool& operator=(const KaBlockPool&) = delete;

  // A T inside a free element, taking a new chunk of N elements when none is free. Null when the
  // C run-time heap refuses the chunk.
  T* Alloc() {
    if (m_freeList == nullptr && !AddChunk()) return nullptr;
    Element* element = m_freeList;
    m_freeList = element->link;
    element->link = nullptr;
    ++m_active;
    return ValueOf(element);
  }

  // Gives an element back: it becomes the first free one. Null is ignored. The pointer must come
  // from Alloc of this pool.
  void Free(T* p) {
    if (p == nullptr) return;
    Element* element = ElementOf(p);
    element->link = m_freeList;
    m_freeList = element;
    --m_active;
  }

  // Makes sure that count more elements can be taken without a new chunk; false when the C
  // run-time heap refuses one. Lets a caller that needs several elements for one change get all
  // of them or none.
  bool Reserve(int count) {
    while (m_total - m_active < count) {
      if (!AddChunk()) return false;
    }
    return true;
  }

  // Reports a large leak (see kaBlockPoolReportLeak), then destroys every element, releases every
  // chunk and leaves the pool empty. Every pointer from Alloc is invalid afterwards.
  void Clear() {
    if (m_active != 0 && static_cast<int64_t>(m_active) * kElementSize > kLeakReportBytes) {
      kaBlockPoolReportLeak(N, m_total, m_active, kElementSize);
    }
    while (m_chunks != nullptr) {
      Chunk* chunk = m_chunks;
      m_chunks = chunk->next;
      for (Element& element : chunk->elements) ValueOf(&element)->~T();
      std::free(chunk);
    }
    m_freeList = nullptr;
    m_total = 0;
    m_active = 0;
  }

  // Elements created so far (N for every chunk taken).
  int Total() const { return m_total; }
  // Elements handed out and not freed.
  int Active() const { return m_active; }

 private:
  // Leaks up to this many bytes are normal at shut-down and not worth a line.
  static constexpr int64_t kLeakReportBytes = 65536;

  static T* ValueOf(Element* element) { return std::launder(reinterpret_cast<T*>(element->value)); }
  static Element* ElementOf(T* p) {
    return reinterpret_cast<Element*>(reinterpret_cast<unsigned char*>(p) - offsetof(Element, value));
  }

  // Takes a chunk, constructs its elements and links them into the free list so that each element
  // points to the one before it: the chunk's last element is handed out first.
  bool AddChunk() {
    Chunk* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk)));
    if (chunk == nullptr) return false;
    chunk->next = m_chunks;
    m_chunks = chunk;
    Element* previous = m_freeList;
    for (Element& element : chunk->elements) {
      new (element.value) T();
      element.link = previous;
      previous = &element;
    }
    m_freeList = previous;
    m_total += N;
    return true;
  }

  Chunk* m_chunks = nullptr;
  Element* m_freeList = nullptr;
  int m_total = 0;
  int m_active = 0;
};

}  // namespace ka_base
