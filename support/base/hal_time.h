/* The project's clock and sleeper (base/TimeSource.h) for code written in C:
 * the stand-ins of the maker's C libraries stamp and wait through them, so
 * that a test's fake clock reaches them too. */
#ifndef HAL_BASE_HAL_TIME_H
#define HAL_BASE_HAL_TIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Microseconds since the epoch, as Hal::Time::sinceEpoch() gives them. */
int64_t hal_time_epoch_usec(void);
/* Hal::Time::sleepFor: returns at once under a fake clock. */
void hal_time_sleep_usec(uint32_t usec);

#ifdef __cplusplus
}
#endif

#endif
