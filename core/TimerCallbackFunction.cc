/*
 * Builds the void-returning function callback; the caller deletes it.
 */
#include "core/TimerCallbackFunction.h"

namespace Hal {

TimerCallback* NewTimerCallbackFunction(void (*f)()) {
    return new TimerCallbackFunction<void>(f);
}

}  // namespace Hal
