#include "ka_str.h"

#include <climits>
#include <cstring>

#include "ka_assert.h"
#include "ka_dynamic_block_alloc.h"

namespace ka_base {

namespace {

// Heap buffers grow in steps of this many bytes, which keeps the block allocator's free tree
// small and leaves room for a few appends after each growth.
constexpr int kHeapStep = 32;

// The longest text a KaStr holds: its buffer size, rounded up, must still fit an int.
constexpr int kMaxLength = INT_MAX - kHeapStep;

// The length of a C string as the string's own size type.
unsigned ka_strlen(const char* text) {
  size_t n = strlen(text);
  KA_ASSERT(n <= static_cast<size_t>(kMaxLength));
  return static_cast<unsigned>(n);
}

}  // namespace

KaStr::KaStr() : data(buffer), len(0), capacity(kInlineCapacity) { buffer[0] = '\0'; }

KaStr::KaStr(const char* text) : KaStr() { Assign(text); }

KaStr::KaStr(const KaStr& other) : KaStr() { AssignRange(other.data, other.len); }

KaStr::~KaStr() { FreeData(); }

KaStr& KaStr::operator=(const KaStr& other) {
  if (this != &other) AssignRange(other.data, other.len);
  return *this;
}

KaStr& KaStr::operator=(const char* text) {
  Assign(text);
  return *this;
}

bool KaStr::operator==(const KaStr& other) const {
  return len == other.len && memcmp(data, other.data, len) == 0;
}

void KaStr::Assign(const char* text) {
  if (text == nullptr) {
    SetLength(0);
    return;
  }
  // The own text assigned to itself: nothing to move.
  if (text == data) return;
  if (Owns(text)) KA_ASSERT(ka_strlen(text) < (unsigned)len);
  AssignRange(text, static_cast<int>(ka_strlen(text)));
}

void KaStr::AssignRange(const char* text, int count) {
  if (Owns(text)) {
    memmove(data, text, count);
  } else {
    ReAllocate(count + 1, false);
    memcpy(data, text, count);
  }
  SetLength(count);
}

void KaStr::Append(const char* text, int n) {
  if (text == nullptr || n == 0) return;
  int count;
  if (n < 0) {
    count = static_cast<int>(ka_strlen(text));
  } else {
    const void* end = memchr(text, '\0', n);
    count = end ? static_cast<int>(static_cast<const char*>(end) - text) : n;
  }
  if (count == 0) return;
  KA_ASSERT(count <= kMaxLength - len);
  if (len + count + 1 > capacity) {
    // Growing frees the old buffer; a piece of the own text is read from the copy instead.
    bool own = Owns(text);
    ptrdiff_t offset = own ? text - data : 0;
    ReAllocate(len + count + 1, true);
    if (own) text = data + offset;
  }
  memmove(data + len, text, count);
  SetLength(len + count);
}

void KaStr::Append(const KaStr& other) { Append(other.data, other.len); }

char KaStr::operator[](int index) const {
  KA_ASSERT((index >= 0) && (index <= len));
  return data[index];
}

char& KaStr::operator[](int index) {
  KA_ASSERT((index >= 0) && (index <= len));
  return data[index];
}

int KaStr::Find(const char* sub, int start, int subLength, bool exact) const {
  if (sub == nullptr) return -1;
  int n = subLength < 0 ? static_cast<int>(ka_strlen(sub)) : subLength;
  if (start < 0) start = 0;
  for (int i = start; i <= len - n; ++i) {
    if ((exact ? memcmp(data + i, sub, n) : kaStrNICmp(data + i, sub, n)) == 0) return i;
  }
  return -1;
}

void KaStr::Replace(const char* oldText, const char* newText) {
  if (oldText == nullptr || *oldText == '\0') return;
  int oldLength = static_cast<int>(ka_strlen(oldText));
  int at = Find(oldText, 0, oldLength, true);
  if (at < 0) return;
  KaStr result;
  int from = 0;
  while (at >= 0) {
    result.Append(data + from, at - from);
    result.Append(newText);
    from = at + oldLength;
    at = Find(oldText, from, oldLength, true);
  }
  result.Append(data + from, len - from);
  AssignRange(result.data, result.len);
}

void KaStr::Mid(KaStr& out, int start, int count) const {
  if (start < 0 || start >= len) {
    out.SetLength(0);
    return;
  }
  int n = len - start;
  if (count >= 0 && count < n) n = count;
  out.AssignRange(data + start, n);
}

void KaStr::Left(KaStr& out, int count) const { Mid(out, 0, count); }

void KaStr::ToForwardSlashes(bool ensureTrailing) {
  for (int i = 0; i < len; ++i) {
    if (data[i] == '\\') data[i] = '/';
  }
  if (ensureTrailing && (len == 0 || data[len - 1] != '/')) Append("/", 1);
}

void KaStr::ReAllocate(int amount, bool keep) {
  KA_ASSERT(amount > 0);
  if (amount <= capacity) {
    if (!keep) SetLength(0);
    return;
  }
  KA_ASSERT(amount <= kMaxLength + 1);
  int size = (amount + kHeapStep - 1) / kHeapStep * kHeapStep;
  KaDynamicBlockAlloc& blocks = KaDynamicBlockAlloc::Get();
  KaDynamicBlockAlloc::Block* block;
  // Out of memory: no string operation can report it, and going on would lose the text. Either
  // way the string is left as it was.
  if (keep && data != buffer) {
    // A heap text grows in place when the space behind it is free, else moves with its bytes.
    block = blocks.Resize(KaDynamicBlockAlloc::FromPayload(data), size);
    KA_ASSERT(block != nullptr);
  } else {
    // Alloc may answer a much larger free block; Resize gives back what is not needed.
    KaDynamicBlockAlloc::Block* taken = blocks.Alloc(size);
    block = taken ? blocks.Resize(taken, size) : nullptr;
    if (taken != nullptr && block == nullptr) blocks.Free(taken);
    KA_ASSERT(block != nullptr);
    char* fresh = KaDynamicBlockAlloc::Payload(block);
    if (keep) {
      memcpy(fresh, data, len + 1);
    } else {
      fresh[0] = '\0';
      len = 0;
    }
    if (data != buffer) blocks.Free(KaDynamicBlockAlloc::FromPayload(data));
  }
  data = KaDynamicBlockAlloc::Payload(block);
  capacity = size;
}

void KaStr::FreeData() {
  if (data != buffer) KaDynamicBlockAlloc::Get().Free(KaDynamicBlockAlloc::FromPayload(data));
  data = buffer;
  capacity = kInlineCapacity;
  SetLength(0);
}

void KaStr::SetLength(int newLength) {
  len = newLength;
  data[len] = '\0';
}

}  // namespace ka_base
