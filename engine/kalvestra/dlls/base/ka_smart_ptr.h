// SmartPtr: the engine's shared, reference-counted pointer. It holds loggers, log outputs,
// layouts, layout components and processes.
//
// The pointer holds a counter object (or nothing); the counter holds the count and the object and
// deletes the object through its virtual destructor when the last reference goes. Wrapping a raw
// object takes ownership of it: wrap an object once and copy the smart pointer from then on, since two
// smart pointers made separately from the same raw object would delete it twice.
//
// The count is atomic, so copies of one pointer may be made and dropped on several threads at once
// (loggers and outputs are shared between threads). A single SmartPtr variable is not itself
// safe to assign on one thread while another reads it.
#pragma once
#include <atomic>

namespace ka_base {

// What a counter offers a smart pointer.
template <class T>
class IRefCount {
 public:
  // Adds one reference.
  virtual void AddRef() = 0;
  // Drops one reference; the last one destroys the counter and the object.
  virtual void Release() = 0;
  // The held object.
  virtual T* Get() = 0;
  // Deletes the counter, and with it the object.
  virtual void Destroy() = 0;

 protected:
  virtual ~IRefCount() = default;
};

// The counting half of a counter; the holding half is SmartPtr<T>::__RefCounter.
template <class T>
class IRefCountImpl : public IRefCount<T> {
 public:
  void AddRef() override { m_count.fetch_add(1, std::memory_order_relaxed); }
  void Release() override {
    // Acquire-release so that everything done through other references is visible to the deleter.
    if (m_count.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) this->Destroy();
  }

 private:
  std::atomic<int> m_count{0};
};

template <class T>
class SmartPtr {
 public:
  SmartPtr() : m_counter(nullptr) {}
  // Takes ownership of object; null gives an empty pointer.
  explicit SmartPtr(T* object) : m_counter(nullptr) { reset(object); }
  SmartPtr(const SmartPtr& other) : m_counter(nullptr) { Assign(other.m_counter); }
  SmartPtr(SmartPtr&& other) noexcept : m_counter(other.m_counter) { other.m_counter = nullptr; }
  SmartPtr& operator=(const SmartPtr& other) {
    Assign(other.m_counter);
    return *this;
  }
  SmartPtr& operator=(SmartPtr&& other) noexcept {
    if (this != &other) {
      IRefCount<T>* old = m_counter;
      m_counter = other.m_counter;
      other.m_counter = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  virtual ~SmartPtr() {
    if (m_counter) m_counter->Release();
  }

  // Drops the held reference; the pointer is empty afterwards.
  void reset() { Assign(nullptr); }
  // Drops the held reference and takes ownership of object (null: empty).
  void reset(T* object) {
    IRefCount<T>* counter = nullptr;
    if (object) {
      counter = new __RefCounter(object);
      counter->AddRef();
    }
    IRefCount<T>* old = m_counter;
    m_counter = counter;
    if (old) old->Release();
  }

  // The held object, or null.
  T* Get() const { return m_counter ? m_counter->Get() : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  bool IsNull() const { return m_counter == nullptr; }
  explicit operator bool() const { return m_counter != nullptr; }

 private:
  // Holds the object beside the count and deletes it with the counter.
  class __RefCounter : public IRefCountImpl<T> {
   public:
    explicit __RefCounter(T* object) : m_object(object) {}
    ~__RefCounter() override { delete m_object; }
    T* Get() override { return m_object; }
    void Destroy() override { delete this; }

   private:
    T* m_object;
  };

  // Adds a reference to the new counter before releasing the old one, so that assigning a
  // pointer to itself (or to a copy of itself) never destroys the object in between.
  void Assign(IRefCount<T>* counter) {
    if (counter) counter->AddRef();
    IRefCount<T>* old = m_counter;
    m_counter = counter;
    if (old) old->Release();
  }

  IRefCount<T>* m_counter;
};

}  // namespace ka_base
