#ifndef HAL_SVC_LOADER_BLADE_BASEQ612CHLOADERSVC_H
#define HAL_SVC_LOADER_BLADE_BASEQ612CHLOADERSVC_H

#include <string>
#include <vector>

#include "fwm/fwm.h"
#include "svc/loader/LoaderSvc.h"

namespace Hal {

// The firmware pass of the Q612 chassis blades, and the base of the later
// blade generations: the CAN PICs at every start, then once per boot the
// BIOS, the two loader PICs on the parallel port and the FPGAs they load
// (the mezzanine's TRQ, a QBRX bridge on each board).
class BaseQ612ChLoaderSvc : public LoaderSvc {
public:
    BaseQ612ChLoaderSvc();
    ~BaseQ612ChLoaderSvc() override;

    bool update_fw(bool& rebootNeeded) override;
    // The chassis PICs of a four-slot chassis, whatever the chassis.
    bool update_chassis_fw(bool& rebootNeeded) override;
    // The two loader PICs: "mezzloaderpic", then "mainloaderpic".
    void getHwVerInfo(std::vector<HwVerInfo::Device>& devices) override;
    // The BIOS step of the pass: the LinuxBIOS revision's "build" number
    // (or the revision text's "Build: " one) against the "zembal-bios-"
    // images.
    virtual bool update_bios(bool& rebootNeeded);

protected:
    // What the later generations change: the mezzanine TRQ's kind, PCI
    // instance and images, and the QBRX images.
    std::string trqImageDir;
    std::string mainQbrxImageDir;
    std::string mezzQbrxImageDir;
    FWM_FPGA_T trqFpgaKind;
    PCI_LOCALE_T trqPciLocale;
};

}  // namespace Hal

#endif
