#ifndef HAL_SVC_MGMTIF_IFPAUSE_H
#define HAL_SVC_MGMTIF_IFPAUSE_H

#include <cstdint>

namespace Hal {

// Pause state of a port. No getter answers PAUSE_2; one setter accepts it.
enum IfPause : uint32_t { PAUSE_UNKNOWN = 0, PAUSE_ADVERTISED = 1, PAUSE_2 = 2, PAUSE_NOT_ADVERTISED = 3 };

}  // namespace Hal

#endif
