#ifndef HAL_SVC_LOADER_BLADE_MIBRELLOADERSVC_H
#define HAL_SVC_LOADER_BLADE_MIBRELLOADERSVC_H

#include <string>
#include <vector>

#include "svc/loader/blade/Zembal2LoaderSvc.h"

namespace Hal {

class CanPicCmdDev;
class VoltraneCpldDev;

// The Mibrel blades (Q274, Q709): QBRXE2 bridges on both boards, reached
// through the FPGA loader of ARM board 8 over its serial link, the BIOS
// through the SMBIOS revision (prototype units only get a notice), and the
// chassis PICs of the chassis size the CPLD reports.
class MibrelLoaderSvc : public Zembal2LoaderSvc {
public:
    MibrelLoaderSvc(const std::string& biosImagePrefix, bool biosAutoUpdate);
    ~MibrelLoaderSvc() override;

    // Succeeds when the BIOS step did (or was skipped), else when any of the
    // ARM loader and bridge checks did: one working path to the FPGAs is
    // enough for the blade to run.
    bool update_fw(bool& rebootNeeded) override;
    bool update_chassis_fw(bool& rebootNeeded) override;
    // "mainloaderpic": the ARM FPGA loader's firmware version.
    void getHwVerInfo(std::vector<HwVerInfo::Device>& devices) override;

protected:
    // update_chassis_fw on the given CAN PIC client and CPLD.
    bool updateChassisPics(CanPicCmdDev& pic, VoltraneCpldDev& cpld, bool& rebootNeeded);

    std::string qbrxe2ImageDir;
    std::string biosImagePrefix;
    bool biosAutoUpdate;
};

}  // namespace Hal

#endif
