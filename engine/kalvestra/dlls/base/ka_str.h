// KaStr: the engine's growable byte string. Short texts live in the object itself; longer ones
// in heap buffers from the dynamic block allocator, so that building texts in the engine's hot
// paths (log lines, file names) rarely reaches the general heap.
//
// Contract:
//  - The text is always terminated; Length() counts the bytes before the terminator.
//  - Texts of up to 19 characters need no allocation (the 20-byte inline buffer). A longer text
//    takes a heap buffer of its size plus terminator rounded up to a multiple of 32 bytes.
//  - A null C string is read as the empty text everywhere.
//  - Assign, Append and Replace accept texts that lie in the string's own buffer (its c_str() or
//    a pointer into it), and Mid and Left may write into the string they read; the result is as
//    if the text had been copied first.
//  - The comparison and conversion functions on C strings come with this header (ka_str_func.h).
#pragma once

#include "ka_str_func.h"

namespace ka_base {

class KaStr {
 public:
  // Bytes of the inline buffer: 19 characters and the terminator.
  static constexpr int kInlineCapacity = 20;

  KaStr();
  // Copies the text; null gives the empty string. Not explicit: a C string may stand wherever a
  // KaStr is expected.
  KaStr(const char* text);
  KaStr(const KaStr& other);
  ~KaStr();

  KaStr& operator=(const KaStr& other);
  KaStr& operator=(const char* text);

  // Exact byte comparison.
  bool operator==(const KaStr& other) const;
  bool operator!=(const KaStr& other) const { return !(*this == other); }

  const char* c_str() const { return data; }
  int Length() const { return len; }
  // Bytes available at c_str(), the terminator included.
  int Capacity() const { return capacity; }
  bool IsEmpty() const { return len == 0; }

  // Replaces the text with a copy of text (null empties the string). Assigning the string's own
  // text is a no-op; a text further inside the own buffer is moved to the front.
  void Assign(const char* text);

  // Appends at most n characters of text, stopping at its terminator; a negative n appends the
  // whole text. Nothing happens for a null text or n = 0.
  void Append(const char* text, int n = -1);
  void Append(const KaStr& other);

  // The character at index; the terminator position (index == Length()) may be read and written.
  char operator[](int index) const;
  char& operator[](int index);

  // The first index at or after start where sub matches (subLength bytes of it, or all of it when
  // subLength is -1), comparing bytes exactly or, when exact is false, ASCII case-insensitively.
  // -1 when there is no match or start lies beyond Length() - subLength. A negative start
  // searches from 0.
  int Find(const char* sub, int start = 0, int subLength = -1, bool exact = true) const;

  // Replaces every non-overlapping occurrence of oldText, scanning from the left with exact
  // comparison. An empty or null oldText replaces nothing; a null newText removes.
  void Replace(const char* oldText, const char* newText);

  // out = count characters from start (count -1: to the end; cut at the end). A start at or
  // beyond the length, or a negative one, gives the empty text. out may be this string.
  void Mid(KaStr& out, int start, int count) const;
  // Mid(out, 0, count).
  void Left(KaStr& out, int count) const;

  // Turns every backslash into a slash; with ensureTrailing a slash is appended unless the text
  // already ends in one (the empty text becomes "/").
  void ToForwardSlashes(bool ensureTrailing);

  // Makes room for amount bytes (terminator included) when the capacity is smaller: takes a heap
  // buffer of amount rounded up to a multiple of 32, copies the text over when keep is set
  // (otherwise the string is left empty), and returns the previous heap buffer. Asserts amount > 0.
  void ReAllocate(int amount, bool keep);

  // Returns the heap buffer, if any, and points the string back at its empty inline buffer.
  void FreeData();

 private:
  // True when p points into the string's own buffer.
  bool Owns(const char* p) const { return p >= data && p < data + capacity; }
  // Replaces the text with count bytes at text (which may lie in the own buffer).
  void AssignRange(const char* text, int count);
  void SetLength(int newLength);

  char* data;
  int len;
  int capacity;
  char buffer[kInlineCapacity];
};

}  // namespace ka_base
