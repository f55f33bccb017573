#ifndef HAL_SVC_LOADER_OSTRAVINLOADERSVC_H
#define HAL_SVC_LOADER_OSTRAVINLOADERSVC_H

#include <string>
#include <vector>

#include "dev/lop/SaskelSeepromDev.h"
#include "svc/loader/LoaderSvc.h"

namespace Hal {

// The Ostravin appliances (K665, K385): once per boot the BIOS, the QBRXE2
// bridge FPGA on the main board and on the mezzanine, the lights-out
// processor and the CPLD, every step whatever the others gave. A main
// board whose firmware is frozen (by its part number) gets the firmware
// manager's no-upgrade marker instead of the LOP check.
class OstravinLoaderSvc : public LoaderSvc {
public:
    // Reads the part number from `seeprom` (not owned; it must outlive the
    // service), by default the process's SEEPROM device.
    explicit OstravinLoaderSvc(SaskelSeepromDev& seeprom = saskelSeepromDevInstance());
    ~OstravinLoaderSvc() override;

    bool update_fw(bool& rebootNeeded) override;
    // True with `rebootNeeded` false; no chassis firmware here.
    bool update_chassis_fw(bool& rebootNeeded) override;
    // "usbfpgaloader" (the board's ARM FPGA loader), then "lop". Leaves the
    // once-per-boot marker, the prompt and the alert thread alone.
    void getHwVerInfo(std::vector<HwVerInfo::Device>& devices) override;

private:
    std::string qbrxImageDir;
    SaskelSeepromDev* seepromDev;
};

}  // namespace Hal

#endif
