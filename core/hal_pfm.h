#ifndef HAL_CORE_HAL_PFM_H
#define HAL_CORE_HAL_PFM_H

/* Platform identity and hardware watchdog, for callers that do not use the
 * core's classes. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What identification stored; 0 and empty strings before it has run. The
 * strings belong to the library: do not free or change them. */
uint32_t pfmGetSysType(void);
uint32_t pfmGetFamily(void);
uint32_t pfmGetProbeBits(void);
const char* pfmGetSysId(void);
const char* pfmGetProductStr(void);
const char* pfmGetHostId(void);

/* Each returns the watchdog operation's result (0 is success), 0 when the
 * platform has no hardware watchdog, and 12 on any other failure. The first
 * call of a process identifies the platform without board detection. */
int halWatchdogInit(void);
int halWatchdogSystemActive(void);
int halWatchdogEnable(uint16_t seconds);
int halWatchdogDisable(void);
int halWatchdogTouch(uint16_t seconds);
int halWatchdogReboot(void);

#ifdef __cplusplus
}
#endif

#endif
