/*
 * Shares ownership of one object among copies of a pointer. For BasicObject_ types the count lives
 * in the object, reached through addRef and removeRef. For other types, adoption makes a heap
 * counter that copies, upcasts and dynamicCast carry along. The last release deletes both the
 * object and that counter. Moves hand over the pointer and counter without touching the count.
 */
#ifndef LIBKARST_SMARTPOINTER_H
#define LIBKARST_SMARTPOINTER_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include "karst/BasicObject_.h"

namespace libkarst {

// Counting pointer. Objects derived from BasicObject_ carry their own count;
// any other type (a std::string, say) gets a separate count block shared by
// every copy and every cast of the pointer.
template <class T>
class SmartPointer_ {
    template <class U>
    friend class SmartPointer_;
    // Fixed at compile time; every count operation branches on it through if constexpr.
    static constexpr bool kIntrusive = std::is_base_of<BasicObject_, T>::value;

public:
    SmartPointer_() = default;
    // A non-intrusive object may be adopted only once: adopting the same raw pointer again would
    // start a second, separate count.
    explicit SmartPointer_(T* p) { adopt(p); }
    SmartPointer_(std::nullptr_t) {}
    SmartPointer_(SmartPointer_ const& o) : m_ptr(o.m_ptr), m_count(o.m_count) { acquire(); }
    SmartPointer_(SmartPointer_&& o) noexcept : m_ptr(o.m_ptr), m_count(o.m_count) {
        o.m_ptr = nullptr;
        o.m_count = nullptr;
    }
    // Upcast: a pointer to a derived type converts implicitly.
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    SmartPointer_(SmartPointer_<U> const& o) : m_ptr(o.m_ptr), m_count(o.m_count) {
        acquire();
    }
    ~SmartPointer_() { release(); }

    // o is taken by value, so the copy or move happens in the parameter. The swap hands the old
    // object to o, and o's destructor releases it; self-assignment goes through the same path.
    SmartPointer_& operator=(SmartPointer_ o) noexcept {
        swap(o);
        return *this;
    }

    void swap(SmartPointer_& o) noexcept {
        std::swap(m_ptr, o.m_ptr);
        std::swap(m_count, o.m_count);
    }

    void reset() { SmartPointer_().swap(*this); }
    void reset(T* p) { SmartPointer_(p).swap(*this); }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    bool isNull() const { return m_ptr == nullptr; }

    // Checked downcast: empty when the object is not a U.
    template <class U>
    SmartPointer_<U> dynamicCast() const {
        // The result shares this pointer's count: an intrusive object is counted once more, and a
        // non-intrusive one shares the counter block.
        SmartPointer_<U> out;
        U* p = dynamic_cast<U*>(m_ptr);
        if (p != nullptr) {
            out.m_ptr = p;
            out.m_count = m_count;
            out.acquire();
        }
        return out;
    }

    template <class U>
    bool operator==(SmartPointer_<U> const& o) const {
        return m_ptr == o.get();
    }
    template <class U>
    bool operator!=(SmartPointer_<U> const& o) const {
        return m_ptr != o.get();
    }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_ptr != nullptr; }
    template <class U>
    bool operator<(SmartPointer_<U> const& o) const {
        // std::less gives a total order even for unrelated pointers, so these pointers can key
        // ordered containers.
        return std::less<void const*>()(m_ptr, o.get());
    }

private:
    void adopt(T* p) {
        m_ptr = p;
        if (p == nullptr) {
            return;
        }
        if constexpr (kIntrusive) {
            p->addRef();
        } else {
            // Starts at 1 for this first owner; m_count stays null for intrusive types.
            m_count = new std::atomic<long>(1);
        }
    }
    void acquire() {
        if (m_ptr == nullptr) {
            return;
        }
        if constexpr (kIntrusive) {
            m_ptr->addRef();
        } else {
            m_count->fetch_add(1, std::memory_order_relaxed);
        }
    }
    void release() {
        if (m_ptr == nullptr) {
            return;
        }
        if constexpr (kIntrusive) {
            m_ptr->removeRef();
        } else {
            // fetch_sub returns the value before the decrement, so 1 means this was the last
            // owner.
            if (m_count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
                delete m_ptr;
                delete m_count;
            }
        }
        m_ptr = nullptr;
        m_count = nullptr;
    }

    T* m_ptr = nullptr;
    std::atomic<long>* m_count = nullptr;  // only for types without their own count
};

}  // namespace libkarst

#endif
