#ifndef HAL_SVC_STORE_ULVARETHSTORESVC_H
#define HAL_SVC_STORE_ULVARETHSTORESVC_H

#include <cstdint>

#include "svc/store/LopStoreSvc.h"

namespace Hal {

class UlvarethSeepromDev;

// The store of the Q665 blades: a SEEPROM object that the LOP serves on the
// chassis node; the system information is the chassis part number.
class UlvarethStoreSvc : public LopStoreSvc {
public:
    static constexpr uint16_t kStoreObj = 0x0021;
    static constexpr uint8_t kChassisNode = 0x10;

    // The process's LOP and SEEPROM devices.
    UlvarethStoreSvc();
    // Devices of the caller's, which must outlive the store.
    UlvarethStoreSvc(LopCmdDev& lop, UlvarethSeepromDev& seeprom);
    ~UlvarethStoreSvc() override;

    const char* getComponentName() override;
    // Always the whole record: zeroed, with the chassis part number when it
    // can be read. Device errors are logged, others pass.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

private:
    UlvarethSeepromDev& m_seeprom;
};

}  // namespace Hal

#endif
