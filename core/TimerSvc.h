#ifndef HAL_CORE_TIMERSVC_H
#define HAL_CORE_TIMERSVC_H

#include <zthread/AtomicCount.h>
#include <zthread/CountedPtr.h>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "core/TimerCallback.h"
#include "core/TimerInfo.h"

namespace Hal {

typedef ZThread::CountedPtr<TimerInfo, ZThread::AtomicCount> TimerInfoPtr;

// Runs every timer callback of the process in one worker thread, in expiry
// order, on the monotonic millisecond clock of the system's time source. The
// worker exists only while timers are pending. A service in polled mode has
// no worker at all: its due callbacks run only when its owner calls
// processTimers, in the owner's thread.
//
// Records are shared through ZThread's counted pointer, but the worker is a
// standard thread that the service joins: a ZThread thread still winding down
// inside the library while the process exits makes it abort. The lock and its
// conditions are the standard ones too, so every wait for a deadline goes
// through the time source and timers run on a test's fake clock as they do on
// the real one.
class TimerSvc {
public:
    TimerSvc();
    // Drops every pending timer and waits until a running callback has
    // returned and the worker has ended (unless called from the worker).
    virtual ~TimerSvc();
    TimerSvc(TimerSvc const&) = delete;
    TimerSvc& operator=(TimerSvc const&) = delete;

    // The process-wide service, created on first use.
    static TimerSvc& instance();

    // Monotonic time in milliseconds; throws TimerClockErr when the clock
    // cannot be read.
    static unsigned long long getMonotonicTime();

    // Schedules `info` to call `cb` after `ms` milliseconds and then, unless
    // `oneShot`, every `ms` milliseconds.
    void start(TimerInfoPtr info, TimerCallback* cb, unsigned long ms, bool oneShot);

    // Unschedules `info` for good. Then, if its callback is running: waitMs 0
    // returns at once, a negative waitMs waits until it has returned, a
    // positive one at most that many milliseconds. Called from inside the
    // callback itself it never waits.
    void cancel(TimerInfoPtr info, long waitMs);

    // Polled mode on or off. While it is on, scheduling starts no worker;
    // set it before the first timer is scheduled.
    void setPolled(bool polled);

    // Polled mode: runs, in the caller's thread, every callback due now, each
    // once, and returns without waiting for the next one. A periodic timer
    // whose owner called late is due again one period after this call: the
    // periods missed are not made up. Otherwise the worker thread's body.
    void processTimers();

    // Whether a worker thread is running (it ends with the last timer).
    bool workerRunning();

private:
    void schedule(TimerInfoPtr& info, bool fromNow);  // m_mutex held
    void runLoop(std::unique_lock<std::mutex>& lk);
    void runDue(std::unique_lock<std::mutex>& lk);
    // Runs one due callback with the lock released and schedules its timer
    // again when it is periodic.
    void fire(TimerInfoPtr first, std::unique_lock<std::mutex>& lk);
    void workerDone();  // m_mutex held

    void joinFinished();  // m_mutex held

    std::unique_ptr<std::thread> m_worker;
    // A worker that has left its loop but may still be on its way out; joined
    // before the next one starts or the service goes, so none outlives it.
    std::unique_ptr<std::thread> m_finished;
    std::thread::id m_workerId;
    bool m_stopping = false;
    bool m_polled = false;
    std::condition_variable m_wake;  // the list changed: re-check the earliest expiry
    std::condition_variable m_done;  // a callback returned or the worker ended
    std::mutex m_mutex;
    std::list<TimerInfoPtr> m_pending;  // ascending expiry, equal ones in start order
};

}  // namespace Hal

#endif
