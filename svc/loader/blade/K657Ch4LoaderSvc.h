#ifndef HAL_SVC_LOADER_BLADE_K657CH4LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_K657CH4LOADERSVC_H

#include <string>
#include <vector>

#include "svc/loader/LoaderSvc.h"

namespace Hal {

// A chassis blade's mezzanine alone: its loader PIC, then the TRQ and QBRX
// FPGAs that PIC loads. No CAN PIC, BIOS or chassis firmware.
class K657Ch4LoaderSvc : public LoaderSvc {
public:
    K657Ch4LoaderSvc();
    ~K657Ch4LoaderSvc() override;

    bool update_fw(bool& rebootNeeded) override;
    // False; `rebootNeeded` is left alone.
    bool update_chassis_fw(bool& rebootNeeded) override;
    // "mezzloaderpic": the mezzanine loader PIC's versions.
    void getHwVerInfo(std::vector<HwVerInfo::Device>& devices) override;

protected:
    std::string trqImageDir;
    std::string qbrxImageDir;
};

}  // namespace Hal

#endif
