#ifndef HAL_SVC_CON_MIBRELCONSVC_H
#define HAL_SVC_CON_MIBRELCONSVC_H

#include "svc/con/StoredBaudConSvc.h"

namespace Hal {

// The Q274 blades: the BIOS keeps the rate in CMOS byte 0x50 (3, 4, 6, 7 for
// 9600, 19200, 57600, 115200).
class MibrelConSvc : public StoredBaudConSvc {
public:
    MibrelConSvc();
    ~MibrelConSvc() override;

protected:
    uint8_t stored() override;
    void store(uint8_t code) override;
};

}  // namespace Hal

#endif
