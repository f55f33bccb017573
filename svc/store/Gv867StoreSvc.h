#ifndef HAL_SVC_STORE_GV867STORESVC_H
#define HAL_SVC_STORE_GV867STORESVC_H

#include <memory>

#include "svc/store/StoreSvc.h"

namespace Hal {

class I2cDev;

// The store of the R92: the byte registers of the EEPROM at 0x57 on the
// host's I2C bus, one SMBus transfer a byte, each retried four times a
// second apart. The registers are 8 bits wide on the bus: an address of 256
// or more reaches the register of its low 8 bits. The system-information
// record takes the serial number from registers 0 to 19 and the part number
// from registers 20 to 38. The device's errors reach the caller; a sequence
// of transfers is not atomic.
class Gv867StoreSvc : public StoreSvc {
public:
    static constexpr unsigned kAddr = 0x57;
    static constexpr int kRetries = 4;

    // Throws the device's open errors.
    Gv867StoreSvc();
    // The device given (owned).
    explicit Gv867StoreSvc(std::unique_ptr<I2cDev> eeprom);
    ~Gv867StoreSvc() override;

    // Appends `length` registers from `address` on to `data`; a length below
    // 1 is returned as it is, with nothing read.
    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    ssize_t write(const ByteStream& data, uint32_t address) override;
    const char* getComponentName() override;
    // Changes only the serial and part numbers of the caller's record.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

private:
    std::unique_ptr<I2cDev> m_eeprom;
};

}  // namespace Hal

#endif
