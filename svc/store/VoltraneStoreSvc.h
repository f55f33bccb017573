#ifndef HAL_SVC_STORE_VOLTRANESTORESVC_H
#define HAL_SVC_STORE_VOLTRANESTORESVC_H

#include "svc/store/StoreSvc.h"

namespace Hal {

class VoltraneSeeprom;

// The store of the chassis blades: the blade's 2000-byte store area in the
// chassis SEEPROM set (addresses 0x3800 to 0x3FCF) and the boards' SEEPROM
// records, all through the process's chassis SEEPROM accessor, which checks
// ranges, logs failures and serialises the transfers. The system
// information is the main board's part number.
class VoltraneStoreSvc : public StoreSvc {
public:
    // The process's chassis SEEPROM accessor, created if need be.
    VoltraneStoreSvc();
    // An accessor of the caller's, which must outlive the store.
    explicit VoltraneStoreSvc(VoltraneSeeprom& seeprom);
    ~VoltraneStoreSvc() override;

    // The accessor's errors reach the caller.
    void getMainboardSeeprom(VoltraneSeepromData& record) override;
    void getMezzanineSeeprom(VoltraneSeepromData& record) override;
    void getAnnunciatorSeeprom(VoltraneSeepromData& record) override;
    void getChassisSeeprom(VoltraneSeepromData& record) override;
    void getFanTraySeeprom(VoltraneSeepromData& record) override;
    // The bytes read or written; 0 outside the area or when a transfer fails.
    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    ssize_t write(const ByteStream& data, uint32_t address) override;
    const char* getComponentName() override;
    // Always the whole record: zeroed, with the main board's 400-level part
    // number when it can be read. Device errors are logged, others pass.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

private:
    VoltraneSeeprom& m_seeprom;
};

}  // namespace Hal

#endif
