#ifndef HAL_SVC_MGMTIF_SPEED_H
#define HAL_SVC_MGMTIF_SPEED_H

#include <cstdint>

namespace Hal {

// Link speed codes.
enum SPEED : uint32_t { SPEED_UNKNOWN = 0, SPEED_10 = 1, SPEED_100 = 2, SPEED_1000 = 3 };

}  // namespace Hal

#endif
