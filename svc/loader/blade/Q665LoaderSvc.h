#ifndef HAL_SVC_LOADER_BLADE_Q665LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q665LOADERSVC_H

#include <string>
#include <vector>

#include "svc/loader/LoaderSvc.h"

namespace Hal {

// The Q665 blades (with their own lights-out processor): once per boot the
// BIOS, the main board's QBRXE2 over the lights-out link, the LOP, the
// chassis controller (ZRQ) and the CPLD, every step whatever the others
// gave.
class Q665LoaderSvc : public LoaderSvc {
public:
    Q665LoaderSvc();
    ~Q665LoaderSvc() override;

    bool update_fw(bool& rebootNeeded) override;
    // True with `rebootNeeded` false; no chassis firmware here.
    bool update_chassis_fw(bool& rebootNeeded) override;
    // "mainloaderpic", "lop", "zrq".
    void getHwVerInfo(std::vector<HwVerInfo::Device>& devices) override;

protected:
    std::string imageDir;
};

}  // namespace Hal

#endif
