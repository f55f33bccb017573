#ifndef HAL_SVC_STORE_SEEPROMSTORESVC_H
#define HAL_SVC_STORE_SEEPROMSTORESVC_H

#include <memory>

#include "svc/store/StoreSvc.h"

namespace Hal {

class TKVSeeprom;

// The stores on the board SEEPROM behind channel 4 of an I2C multiplexer:
// raw bytes by SEEPROM address and the system-information record, byte for
// byte, at offset 128. The device's errors reach the caller; the device
// serialises its transfers. The named platform stores derive from it and
// differ in the multiplexer and in whether USB disks may carry an initial
// configuration.
class SeepromStoreSvc : public StoreSvc {
public:
    // The multiplexer of the M637 and Caldrix boards.
    static constexpr unsigned kMuxAddr = 0x70;

    ~SeepromStoreSvc() override;

    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    ssize_t write(const ByteStream& data, uint32_t address) override;
    // USB disks, where the platform takes initial configurations at all.
    bool canLoadInitialConfigFromDevice(UdevDevice& device) override;
    // 0, with the record untouched, unless the whole record was read.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

protected:
    // The SEEPROM behind the multiplexer at kMuxAddr, or the device given
    // (owned); USB disks carry initial configurations.
    SeepromStoreSvc();
    explicit SeepromStoreSvc(std::unique_ptr<TKVSeeprom> seeprom);
    // Without `usbInitialConfig` the store has no initial-configuration
    // source and accepts no disk.
    SeepromStoreSvc(std::unique_ptr<TKVSeeprom> seeprom, bool usbInitialConfig);

private:
    std::unique_ptr<TKVSeeprom> m_seeprom;
    bool m_usbInitialConfig;
};

}  // namespace Hal

#endif
