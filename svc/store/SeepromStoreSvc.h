#ifndef HAL_SVC_STORE_SEEPROMSTORESVC_H
#define HAL_SVC_STORE_SEEPROMSTORESVC_H

#include <memory>

#include "svc/store/StoreSvc.h"

namespace Hal {

class TKVSeeprom;

// The stores on the board SEEPROM behind the I2C multiplexer at 0x70: raw
// bytes by SEEPROM address and the system-information record, byte for
// byte, at offset 128. The device's errors reach the caller; the device
// serialises its transfers. The named platform stores derive from it.
class SeepromStoreSvc : public StoreSvc {
public:
    static constexpr unsigned kMuxAddr = 0x70;
    static constexpr uint32_t kSysInfoAt = 128;

    ~SeepromStoreSvc() override;

    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    ssize_t write(const ByteStream& data, uint32_t address) override;
    bool canLoadInitialConfigFromDevice(UdevDevice& device) override;
    // 0, with the record untouched, unless the whole record was read.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

protected:
    // The board's SEEPROM, or the device given (owned).
    SeepromStoreSvc();
    explicit SeepromStoreSvc(std::unique_ptr<TKVSeeprom> seeprom);

private:
    std::unique_ptr<TKVSeeprom> m_seeprom;
};

}  // namespace Hal

#endif
