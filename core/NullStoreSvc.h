#ifndef HAL_CORE_NULLSTORESVC_H
#define HAL_CORE_NULLSTORESVC_H

#include "svc/store/StoreSvc.h"

namespace Hal {

// The store of a platform without one: reading, writing, naming and the
// system-information record are refused; the optional records keep the
// interface's defaults.
class NullStoreSvc : public StoreSvc {
public:
    NullStoreSvc() = default;
    ~NullStoreSvc() override;
    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    ssize_t write(const ByteStream& data, uint32_t address) override;
    const char* getComponentName() override;
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;
};

}  // namespace Hal

#endif
