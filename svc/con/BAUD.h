/*
 * Codes 0 to 5 for the console rates; ConSvc indexes its rate table by them.
 */
#ifndef HAL_SVC_CON_BAUD_H
#define HAL_SVC_CON_BAUD_H

#include <cstdint>

namespace Hal {

// Console rate codes.
enum BAUD : uint32_t {
    BAUD_NONE = 0,
    BAUD_9600 = 1,
    BAUD_19200 = 2,
    BAUD_38400 = 3,
    BAUD_57600 = 4,
    BAUD_115200 = 5
};

}  // namespace Hal

#endif
