#ifndef HAL_SVC_CON_SMIBAUDCONSVC_H
#define HAL_SVC_CON_SMIBAUDCONSVC_H

#include "svc/con/StoredBaudConSvc.h"

namespace Hal {

// The host console whose rate the BIOS keeps behind its SMI handler: the
// fetch command 0x7A puts the stored code (0x75, 0x76, 0x77, 0x78 for 9600,
// 19200, 57600, 115200) in mailbox byte 0x60 of the extended CMOS bank, and
// the code itself, written as a command, stores it (only when it differs).
class SmiBaudConSvc : public StoredBaudConSvc {
public:
    ~SmiBaudConSvc() override;

protected:
    explicit SmiBaudConSvc(char const* cls);
    uint8_t stored() override;
    void store(uint8_t code) override;
};

}  // namespace Hal

#endif
