#ifndef HAL_DEV_MKCANPICCMDDEV_H
#define HAL_DEV_MKCANPICCMDDEV_H

#include <cstdint>

#include "dev/can/CanPicCmdDev.h"

namespace Hal {

// A CAN PIC command device with fixed port, mode and bus.
template <unsigned short Port, bool Raw, uint8_t Bus>
class MkCanPicCmdDev : public CanPicCmdDev {
public:
    MkCanPicCmdDev() : CanPicCmdDev(Port, Raw, Bus, "libhal") {}
};

// The process's command devices of bus 1 and bus 2, created on first use and
// destroyed at exit.
MkCanPicCmdDev<1040, false, 1>& canPicCmdDevBus1();
MkCanPicCmdDev<1040, false, 2>& canPicCmdDevBus2();

}  // namespace Hal

#endif
