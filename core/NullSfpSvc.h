#ifndef HAL_CORE_NULLSFPSVC_H
#define HAL_CORE_NULLSFPSVC_H

#include "svc/sfp/SfpSvc.h"

namespace Hal {

// The module service of a platform without pluggable modules.
class NullSfpSvc : public SfpSvc {
public:
    NullSfpSvc() = default;
    ~NullSfpSvc() override;
    uint32_t modDetect() override;
    uint32_t linkStatus() override;
    void getAllSpeeds(std::vector<SPEED>& speeds) override;
    void getAllDuplexes(std::vector<DUPLEX>& duplexes) override;
    void sfpInfo(std::vector<unsigned char>& data, uint32_t port, uint32_t offset, uint32_t length) override;
};

}  // namespace Hal

#endif
