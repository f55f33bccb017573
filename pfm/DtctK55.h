#ifndef HAL_PFM_DTCTK55_H
#define HAL_PFM_DTCTK55_H

#include <string>

// Resolves the "K55" family from its "host" and hexadecimal "systype" values:
// 0x60 and 0x65 are the K637, 0x50 is "K55" followed by the host board
// (nothing for the "sccp" host). Any other system type is logged and throws
// NotInitialized.
std::string dtctK55(std::string const& host, std::string const& systype);

#endif
