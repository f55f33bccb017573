#ifndef HAL_CORE_TIMERCALLBACKMETHOD_H
#define HAL_CORE_TIMERCALLBACKMETHOD_H

#include "core/TimerCallback.h"

namespace Hal {

// A timer callback that calls a member function on an object.
template <class T>
class TimerCallbackMethod : public TimerCallback {
public:
    typedef void (T::*Method)();

    TimerCallbackMethod(T* obj, Method method) : m_obj(obj), m_method(method) {}

    void callback() override {
        if (m_obj != nullptr && m_method != nullptr) {
            (m_obj->*m_method)();
        }
    }

private:
    T* m_obj;
    Method m_method;
};

// A heap callback for (obj->*method)(); the caller owns it.
template <class T>
TimerCallbackMethod<T>* NewTimerCallbackMethod(T* obj, void (T::*method)()) {
    return new TimerCallbackMethod<T>(obj, method);
}

}  // namespace Hal

#endif
