#ifndef HAL_SVC_STORE_VIRTSTORESVC_H
#define HAL_SVC_STORE_VIRTSTORESVC_H

#include "svc/store/StoreSvc.h"

namespace Hal {

// The store of the virtual appliance that runs as a hypervisor guest: no raw
// store; the serial number is the SMBIOS system UUID, and the marketing name
// comes from the product line of "/VERSION", chosen once.
class VirtStoreSvc : public StoreSvc {
public:
    VirtStoreSvc() = default;
    ~VirtStoreSvc() override;

    // Not offered: NoSuchSvcErr, with nothing touched.
    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    ssize_t write(const ByteStream& data, uint32_t address) override;
    const char* getComponentName() override;
    // The argument is not used; once a name is set it stays.
    void xlateMarketingName(char* name) override;
    // Always the whole record; only the serial number changes: the UUID's
    // short form, or "proto" (unterminated) when SMBIOS does not give one.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;
};

}  // namespace Hal

#endif
