#ifndef LIBKARST_BASICOBJECT_H
#define LIBKARST_BASICOBJECT_H

#include <atomic>

namespace libkarst {

// Base of every reference-counted object. A new object has count 0; the first
// SmartPointer_ that takes it raises the count, and the object deletes itself
// when the last one lets go.
class BasicObject_ {
public:
    BasicObject_() : m_refCount(0) {}
    // A copy is a new object: it starts with no owners of its own.
    BasicObject_(BasicObject_ const&) : m_refCount(0) {}
    BasicObject_& operator=(BasicObject_ const&) { return *this; }

    // The first and the last owner are alone with the object: no other
    // thread can reach it to change the count, so they spare the locked
    // read-modify-write that every other change of the count needs. Messages
    // make and drop their elements by the hundred, each once, so this is most
    // of what a count costs them.
    virtual void addRef() {
        if (m_refCount.load(std::memory_order_relaxed) == 0) {
            m_refCount.store(1, std::memory_order_relaxed);
        } else {
            m_refCount.fetch_add(1, std::memory_order_relaxed);
        }
    }
    virtual void removeRef() {
        if (m_refCount.load(std::memory_order_acquire) == 1 ||
            m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
    virtual ~BasicObject_() = default;

    int getRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_refCount;
};

}  // namespace libkarst

#endif
