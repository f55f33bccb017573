#ifndef HAL_SVC_STORE_SCCPSTORESVC_H
#define HAL_SVC_STORE_SCCPSTORESVC_H

#include <memory>

#include "svc/store/StoreSvc.h"

namespace Hal {

class SeepromDev;

// The store of the switch card: the SEEPROM at 0x52 of the card's I2C bus,
// raw bytes by SEEPROM address and the system-information record, byte for
// byte, at offset 128. The device's errors reach the caller.
class SccpStoreSvc : public StoreSvc {
public:
    // The SEEPROM on the card's bus; throws the device's open errors.
    SccpStoreSvc();
    // The device given (owned).
    explicit SccpStoreSvc(std::unique_ptr<SeepromDev> seeprom);
    ~SccpStoreSvc() override;

    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    ssize_t write(const ByteStream& data, uint32_t address) override;
    const char* getComponentName() override;
    // 0, with the record untouched, unless the whole record was read.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

private:
    std::unique_ptr<SeepromDev> m_seeprom;
};

}  // namespace Hal

#endif
