#ifndef HAL_SVC_LOADER_LOADERSVC_H
#define HAL_SVC_LOADER_LOADERSVC_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dev/sys/HwVerInfo.h"
#include "fwm/fwm.h"

namespace Hal {

// The once-per-boot firmware check and update of a unit.
class LoaderSvc {
public:
    // ARM board to its display name and the directory of its FPGA images.
    typedef std::map<FWM_ARM_BOARD_T, std::pair<std::string, std::string>> ArmBoardMap;

    virtual ~LoaderSvc();
    // Whether the pass succeeded; `rebootNeeded` is set when an update takes
    // effect only after a reboot.
    virtual bool update_fw(bool& rebootNeeded) = 0;
    virtual bool update_chassis_fw(bool& rebootNeeded) = 0;
    // Appends one record per firmware component the loader reports.
    virtual void getHwVerInfo(std::vector<HwVerInfo::Device>& out);

protected:
    ArmBoardMap armBoards;
};

typedef LoaderSvc::ArmBoardMap ArmBoardMap;

}  // namespace Hal

#endif
