#ifndef HAL_SVC_SFP_FIXEDSFPSVCS_H
#define HAL_SVC_SFP_FIXEDSFPSVCS_H

#include "svc/sfp/SfpSvc.h"

namespace Hal {

// The Q612 chassis blades: no module signals (presence and link 0) and no
// module EEPROMs (sfpInfo empties `data`).
class K657chSfpSvc : public SfpSvc {
public:
    K657chSfpSvc() = default;
    ~K657chSfpSvc() override;
    uint32_t modDetect() override;
    uint32_t linkStatus() override;
    void getAllSpeeds(std::vector<SPEED>& speeds) override;
    void getAllDuplexes(std::vector<DUPLEX>& duplexes) override;
    void sfpInfo(std::vector<unsigned char>& data, uint32_t port, uint32_t offset, uint32_t length) override;
};

// The R612 appliance: no module signals and no module EEPROMs; sfpInfo
// leaves `data` as it was.
class R612SfpSvc : public SfpSvc {
public:
    R612SfpSvc() = default;
    ~R612SfpSvc() override;
    uint32_t modDetect() override;
    uint32_t linkStatus() override;
    void getAllSpeeds(std::vector<SPEED>& speeds) override;
    void getAllDuplexes(std::vector<DUPLEX>& duplexes) override;
    void sfpInfo(std::vector<unsigned char>& data, uint32_t port, uint32_t offset, uint32_t length) override;
};

}  // namespace Hal

#endif
