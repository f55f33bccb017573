/*
 * Defines the texts that the two timer error types are built from.
 */
#include "core/TimerErr.h"

namespace Hal {

char const timerExPrefix[] = "Timer Service";
char const timerClockExStr[] = "Clock Error";
char const timerMemoryExStr[] = "Out of Memory Error";

}  // namespace Hal
