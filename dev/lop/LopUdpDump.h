#ifndef HAL_DEV_LOPUDPDUMP_H
#define HAL_DEV_LOPUDPDUMP_H

#include <ostream>

#include "dev/sock/LopUdp.h"

namespace Hal {

// The text of a LOP command in error messages: one field a line, numbers in
// hexadecimal, then the payload bytes that are both claimed by `len` and
// present. The stream's format is left as it was.
std::ostream& operator<<(std::ostream& os, const morid::LopUdp& pkt);

}  // namespace Hal

#endif
