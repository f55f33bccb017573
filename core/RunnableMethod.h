#ifndef HAL_CORE_RUNNABLEMETHOD_H
#define HAL_CORE_RUNNABLEMETHOD_H

#include <zthread/Runnable.h>
#include <zthread/Task.h>
#include <zthread/Thread.h>

namespace Hal {

// A thread body that calls a member function on an object; its result, if
// any, is dropped.
template <class T, class R = void>
class RunnableMethod : public ZThread::Runnable {
public:
    typedef R (T::*Method)();

    RunnableMethod(T* obj, Method method) : m_obj(obj), m_method(method) {}

    void run() override {
        if (m_obj != nullptr && m_method != nullptr) {
            (m_obj->*m_method)();
        }
    }

private:
    T* m_obj;
    Method m_method;
};

template <class T, class R>
RunnableMethod<T, R>* NewRunnableMethod(T* obj, R (T::*method)()) {
    return new RunnableMethod<T, R>(obj, method);
}

// Starts a thread (automatic cancellation off) running (obj->*method)() and
// returns its handle, which the caller deletes; deleting it does not stop the
// thread.
template <class T, class R>
ZThread::Thread* NewMethodThread(T* obj, R (T::*method)()) {
    ZThread::Task task(NewRunnableMethod(obj, method));
    return new ZThread::Thread(task, false);
}

}  // namespace Hal

#endif
