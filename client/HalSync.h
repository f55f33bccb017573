#ifndef VARNEL_HALSYNC_H
#define VARNEL_HALSYNC_H

#include <cstdint>
#include <string>

#include "msg/TesslElement_.h"

// What the chassis manager's open reply tells about the platform.
struct HalSysInfo {
    uint32_t sysType = 0;    // system type; bit 0x00800000 marks unsupported requests
    uint32_t sysFamily = 0;  // family bits (the low 24 bits clear)
    std::string text85;
    uint32_t value97 = 0;
    uint32_t maxSlot = 0;  // highest slot number the LED requests accept
    std::string hostComponent;
    std::string annunComponent;
    uint32_t value83_84 = 0;
    uint32_t value36 = 0;
    uint32_t value34 = 0;
    uint32_t value35 = 0;
    bool hasZivo = false;
    std::string zivoVersion;
    uint32_t value77 = 0;
    uint32_t value87 = 0;
    uint32_t netWord78 = 0;  // network byte order
    uint16_t netHalf79 = 0;  // network byte order
};

// The process's copy of the system information; the core library, which
// links this library, reads and writes the same records.
class HalSync {
public:
    static HalSysInfo info_;
    static bool init_;  // true from the first successful synchronisation on
};

class HalState {
public:
    static uint32_t stateflags_;
};

// Family words the library tells apart.
constexpr uint32_t HAL_FAMILY_SWITCH_CARD = 0x08000000u;
constexpr uint32_t HAL_FAMILY_MASK = 0xFF000000u;
constexpr uint32_t HAL_SYSTYPE_UNSUPPORTED_BIT = 0x00800000u;
// The answering layer has finished its start-up.
constexpr uint32_t HAL_STATE_INITIALIZED = 0x4u;

// Stores the open reply into the records; 0, or the reply's non-zero status
// (the records then stay as they were).
int hal_sync_from_grusk(SP_TesslElement_ sp_reply);

#endif
