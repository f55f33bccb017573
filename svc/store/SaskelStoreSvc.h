#ifndef HAL_SVC_STORE_SASKELSTORESVC_H
#define HAL_SVC_STORE_SASKELSTORESVC_H

#include <cstdint>

#include "svc/store/LopStoreSvc.h"

namespace Hal {

class SaskelSeepromDev;

// The store of the LOP platforms: the LOP's key object on the blade's own
// LOP; the system information is the chassis SEEPROM's identity.
class SaskelStoreSvc : public LopStoreSvc {
public:
    static constexpr uint16_t kStoreObj = 0x0173;

    // The process's LOP and SEEPROM devices.
    SaskelStoreSvc();
    // Devices of the caller's, which must outlive the store.
    SaskelStoreSvc(LopCmdDev& lop, SaskelSeepromDev& seeprom);
    ~SaskelStoreSvc() override;

    const char* getComponentName() override;
    // The chassis part number and serial number; 0, with the record zeroed,
    // when either cannot be read.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

private:
    SaskelSeepromDev& m_seeprom;
};

}  // namespace Hal

#endif
