#ifndef HAL_CORE_DEVPATHS_H
#define HAL_CORE_DEVPATHS_H

#include <string>

// Device nodes that several device classes open, exported for the host too.
// Openers pass them through Hal::rootedPath.

// I2C bus of the hardware-monitor chip.
extern std::string Adm1026DevPath;
// The host's I2C bus.
extern std::string HostI2cPath;
// I2C bus of the switch-card devices.
extern std::string SccpI2cPath;
// Serial line of the failover console (used by the host only).
extern std::string FailoverTTYConPath;

#endif
