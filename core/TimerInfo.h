#ifndef HAL_CORE_TIMERINFO_H
#define HAL_CORE_TIMERINFO_H

#include <thread>

#include "core/TimerCallback.h"

namespace Hal {

// One scheduled callback, shared by its Timer and the service's pending list.
// Every field is guarded by the mutex of the service that schedules it.
class TimerInfo {
public:
    // The worker is inside the callback (the record's "run lock" is held); a
    // cancel that has to wait for the callback waits for this to clear.
    bool running = false;
    // The worker thread while `running`: a cancel from that thread (from inside
    // the callback) must not wait for itself.
    std::thread::id runner;
    TimerCallback* callback = nullptr;
    unsigned long interval = 0;     // milliseconds
    bool oneShot = false;           // true: fires once; false: every interval
    unsigned long long expiry = 0;  // monotonic milliseconds when due
    bool cancelled = false;
};

}  // namespace Hal

#endif
