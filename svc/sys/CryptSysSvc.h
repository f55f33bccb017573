#ifndef HAL_SVC_SYS_CRYPTSYSSVC_H
#define HAL_SVC_SYS_CRYPTSYSSVC_H

#include <memory>
#include <vector>

#include "core/DevMutex.h"
#include "dev/crypt/CryptJuskDev.h"
#include "svc/sys/OrmkilSysSvc.h"

namespace Hal {

// A switch-card board with a secure-memory chip on its own I2C bus, whose
// user zones keep the non-volatile system data (zone 0) and application data
// (the other zones, CryptNvArea). Transfers the chip cannot make as asked
// are refused with BadParmSvcErr before the chip is touched; each transfer
// (zone selection and zone command) holds the class lock.
class CryptSysSvc : public OrmkilSysSvc {
public:
    // Detects the chip; its errors leave no service.
    explicit CryptSysSvc(SccpUbootDev& uboot = SccpUbootDevHolder::Instance());
    ~CryptSysSvc() override;

    void readNvAppInfo(int offset, std::vector<uint8_t>& data, int length) override;
    void getNvAppInfo(NvAppInfo& info) override;
    void readNvSysInfo(int offset, std::vector<uint8_t>& data, int length) override;
    // Writes the first `length` bytes of `data` (cut or zero-padded to it).
    // The two-argument form of the interface does nothing here.
    using SysSvc::writeNvAppInfo;
    void writeNvAppInfo(int offset, std::vector<uint8_t>& data, int length);

    static DevMutex lock_;

private:
    std::unique_ptr<CryptJuskDev> chip;
};

}  // namespace Hal

#endif
