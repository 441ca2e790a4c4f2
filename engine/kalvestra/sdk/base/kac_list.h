// KaList<T>: the engine's growable array. Its three members are public because engine code
// (the class-type registry's halving searches, for one) walks Data directly.
//
// Contract:
//  - Invariant 0 <= ArrayNum <= ArrayMax; Data holds ArrayMax elements, null when ArrayMax is 0.
//  - Element memory comes from the tracked heap (kaMemAlloc), so leaks show in its reports.
//  - Element types with constructors are default-constructed in every allocated slot and copied
//    by assignment; plain types are left uninitialised and copied as bytes.
//  - Element access needs 0 <= index < ArrayNum (a failed assertion otherwise).
//  - Add may be given an element of the list itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "ka_assert.h"
#include "ka_memory.h"

namespace ka_base {

template <class T>
class KaList {
  // kaMemAlloc answers 8-aligned blocks.
  static_assert(alignof(T) <= 8, "KaList elements must not need more than 8-byte alignment");

 public:
  T* Data = nullptr;
  int ArrayNum = 0;
  int ArrayMax = 0;

  KaList() = default;
  KaList(const KaList& other) { CopyFrom(other); }
  KaList& operator=(const KaList& other) {
    if (this != &other) {
      Resize(0);
      CopyFrom(other);
    }
    return *this;
  }
  ~KaList() { Resize(0); }

  int Num() const { return ArrayNum; }

  T& operator[](int index) {
    CheckIndex(index);
    return Data[index];
  }
  const T& operator[](int index) const {
    CheckIndex(index);
    return Data[index];
  }

  // Sets the allocated size to newsize elements (asserts newsize >= 0): 0 frees everything;
  // the current size does nothing; otherwise the first min(ArrayNum, newsize) elements move to
  // a new block and ArrayNum is cut to newsize.
  void Resize(int newsize) {
    KA_ASSERT(newsize >= 0);
    if (newsize == 0) {
      Release();
      return;
    }
    if (newsize == ArrayMax) return;
    KA_ASSERT(static_cast<uint64_t>(newsize) * sizeof(T) <= UINT32_MAX);
    T* fresh = static_cast<T*>(KA_MALLOC(static_cast<uint32_t>(newsize * sizeof(T))));
    KA_ASSERT(fresh != nullptr);
    ConstructSlots(fresh, newsize);
    int keep = ArrayNum < newsize ? ArrayNum : newsize;
    CopyElements(fresh, Data, keep);
    Release();
    Data = fresh;
    ArrayMax = newsize;
    ArrayNum = keep;
  }

  // Appends a copy of item, growing the allocation (by half, at least 4) when it is full.
  // Answers the new element's index.
  int Add(const T& item) {
    if (ArrayNum == ArrayMax) {
      // item may live in the block that growing frees.
      T copy(item);
      Resize(ArrayMax < 8 ? ArrayMax + 4 : ArrayMax + ArrayMax / 2);
      Data[ArrayNum] = copy;
    } else {
      Data[ArrayNum] = item;
    }
    return ArrayNum++;
  }

  // Removes the element at index, moving the later ones down. The freed last slot is reset to a
  // default element so that it holds no resources.
  void Remove(int index) {
    CheckIndex(index);
    for (int i = index; i + 1 < ArrayNum; ++i) Data[i] = Data[i + 1];
    --ArrayNum;
    if constexpr (!std::is_trivially_copyable_v<T>) Data[ArrayNum] = T();
  }

  // Removes every element and frees the allocation.
  void Empty() { Resize(0); }

 private:
  // The assertion texts are kept as the engine has always reported them.
  // clang-format off
  void CheckIndex(int index) const {
    KA_ASSERT(index>=0);
    KA_ASSERT(index<ArrayNum);
    KA_ASSERT(ArrayMax>=ArrayNum);
  }
  // clang-format on

  // Copies count constructed elements: assignment for types with their own copy, bytes otherwise.
  static void CopyElements(T* to, const T* from, int count) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (count > 0) memcpy(static_cast<void*>(to), from, count * sizeof(T));
    } else {
      for (int i = 0; i < count; ++i) to[i] = from[i];
    }
  }

  static void ConstructSlots(T* slots, int count) {
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
      for (int i = 0; i < count; ++i) new (&slots[i]) T();
    }
  }

  void Release() {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (int i = 0; i < ArrayMax; ++i) Data[i].~T();
    }
    KA_FREE(Data);
    Data = nullptr;
    ArrayNum = 0;
    ArrayMax = 0;
  }

  void CopyFrom(const KaList& other) {
    if (other.ArrayNum == 0) return;
    Resize(other.ArrayNum);
    CopyElements(Data, other.Data, other.ArrayNum);
    ArrayNum = other.ArrayNum;
  }
};

}  // namespace ka_base
