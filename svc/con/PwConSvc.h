#ifndef HAL_SVC_CON_PWCONSVC_H
#define HAL_SVC_CON_PWCONSVC_H

#include "svc/con/StoredBaudConSvc.h"

namespace Hal {

// The R92 and R916 appliances: the board keeps the rate in its port 0x5E3
// (0, 1, 3, 4 for 9600, 19200, 57600, 115200). That port lies above the
// CMOS device's grant, so each operation raises the I/O privilege level
// first; refused, it throws CMOSIoErr before anything is changed.
class PwConSvc : public StoredBaudConSvc {
public:
    PwConSvc();
    ~PwConSvc() override;

protected:
    void prepare() override;
    uint8_t stored() override;
    // Writes only a code that differs from the port's.
    void store(uint8_t code) override;
};

}  // namespace Hal

#endif
