#ifndef HAL_CORE_TIMERCALLBACK_H
#define HAL_CORE_TIMERCALLBACK_H

namespace Hal {

// What a timer calls when it expires. Timers never own or delete it.
class TimerCallback {
public:
    virtual ~TimerCallback() = default;
    virtual void callback() = 0;
};

}  // namespace Hal

#endif
