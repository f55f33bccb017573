#ifndef HAL_SVC_CON_ZEMBAL2CONSVC_H
#define HAL_SVC_CON_ZEMBAL2CONSVC_H

#include "svc/con/StoredBaudConSvc.h"

namespace Hal {

// The Q916 and Q852 blades: the BIOS keeps the rate in the low four bits of
// extended CMOS byte 0x8C (7, 8, 0xB, 0xC for 9600, 19200, 57600, 115200);
// the high four belong to other settings and are kept.
class Zembal2ConSvc : public StoredBaudConSvc {
public:
    Zembal2ConSvc();
    ~Zembal2ConSvc() override;

protected:
    uint8_t stored() override;
    void store(uint8_t code) override;
};

}  // namespace Hal

#endif
