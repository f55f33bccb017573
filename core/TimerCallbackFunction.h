#ifndef HAL_CORE_TIMERCALLBACKFUNCTION_H
#define HAL_CORE_TIMERCALLBACKFUNCTION_H

#include "core/TimerCallback.h"

namespace Hal {

// A timer callback that calls a free function; a null function does nothing.
template <class R>
class TimerCallbackFunction : public TimerCallback {
public:
    typedef R (*Function)();

    explicit TimerCallbackFunction(Function f) : m_f(f) {}

    void callback() override {
        if (m_f != nullptr) {
            m_f();
        }
    }

private:
    Function m_f;
};

// A heap callback for f(); the caller owns it.
TimerCallback* NewTimerCallbackFunction(void (*f)());

}  // namespace Hal

#endif
