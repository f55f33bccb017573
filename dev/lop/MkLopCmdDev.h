#ifndef HAL_DEV_MKLOPCMDDEV_H
#define HAL_DEV_MKLOPCMDDEV_H

#include "dev/lop/LopCmdDev.h"

namespace Hal {

// A LOP command device with a fixed client identifier.
template <unsigned short id>
class MkLopCmdDev : public LopCmdDev {
public:
    MkLopCmdDev() : LopCmdDev(id) {}
};

// The process's LOP command device, created on first use and destroyed at
// exit.
MkLopCmdDev<1040>& lopCmdDevInstance();

}  // namespace Hal

#endif
