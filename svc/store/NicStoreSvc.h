#ifndef HAL_SVC_STORE_NICSTORESVC_H
#define HAL_SVC_STORE_NICSTORESVC_H

#include <memory>

#include "svc/store/StoreSvc.h"

namespace Hal {

class MiiNicDev;

// The store of the R916, K45 and K88: no raw store, and a system-information
// record made from two words of the management NIC's EEPROM (offsets 12 and
// 16): the serial number and the 200-level part number.
class NicStoreSvc : public StoreSvc {
public:
    // The NIC "eth0"; throws the device's open errors.
    NicStoreSvc();
    // The device given (owned).
    explicit NicStoreSvc(std::unique_ptr<MiiNicDev> nic);
    ~NicStoreSvc() override;

    // Not offered: NoSuchSvcErr, with nothing touched.
    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    ssize_t write(const ByteStream& data, uint32_t address) override;
    const char* getComponentName() override;
    // Always the whole record; an unreadable word counts as 0.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

private:
    std::unique_ptr<MiiNicDev> m_nic;
};

}  // namespace Hal

#endif
