#ifndef HAL_SVC_MGMTIF_DUPLEX_H
#define HAL_SVC_MGMTIF_DUPLEX_H

#include <cstdint>

namespace Hal {

// Duplex codes.
enum DUPLEX : uint32_t { DUPLEX_UNKNOWN = 0, DUPLEX_HALF = 1, DUPLEX_FULL = 2 };

}  // namespace Hal

#endif
