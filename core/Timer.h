#ifndef HAL_CORE_TIMER_H
#define HAL_CORE_TIMER_H

#include "core/TimerCallback.h"
#include "core/TimerSvc.h"

namespace Hal {

// A user's handle on one scheduled callback. One Timer object is used by one
// thread at a time (its own callback counts as such a user); different timers
// may be used from any thread.
class Timer {
public:
    // Binds to the process-wide service.
    Timer();
    // Binds to `svc` (a service of the owner's, which outlives the timer)
    // without creating the process-wide one.
    explicit Timer(TimerSvc* svc);
    // Cancels, waiting for a running callback (unless called from inside it).
    virtual ~Timer();
    Timer(Timer const&) = delete;
    Timer& operator=(Timer const&) = delete;

    // Uses `svc` from now on.
    void setTimerSvc(TimerSvc* svc);

    // Cancels what this timer had scheduled (waiting for its running callback)
    // and calls `cb` after `ms` milliseconds, then, unless `oneShot`, every
    // `ms` milliseconds. Throws TimerMemoryErr when no record can be made.
    void start(TimerCallback* cb, unsigned long ms, bool oneShot);

    // Cancels the scheduled callback, if any; the timer is idle afterwards.
    // waitMs: 0 does not wait for a running callback, negative waits until it
    // has returned, positive waits at most that many milliseconds.
    void cancel(long waitMs = -1);

private:
    TimerSvc* m_svc;
    TimerInfoPtr m_info;
};

}  // namespace Hal

#endif
