#ifndef HAL_SVC_LOADER_TKV_TKVFWUPDATER_H
#define HAL_SVC_LOADER_TKV_TKVFWUPDATER_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dev/sys/HwVerInfo.h"
#include "fwm/fwm.h"
#include "svc/loader/BiosFwInfo.h"
#include "svc/loader/LoaderSvc.h"

namespace Hal {

// The firmware pass of the management-processor generation, one object per
// call of a loader: the BIOS, the management processor (LUMO), and per ARM
// board its FPGA loader and bridge FPGA. An updater made for a pass marks
// the boot as checked and runs the alert thread until it goes; one made
// for a version report does neither.
class TKVFwUpdater {
public:
    // For a version report alone.
    enum VersionsOnly { kVersionsOnly };

    // For a pass: consults (and creates) the once-per-boot marker, clears
    // the prompt when the pass already ran, and starts the alert thread.
    TKVFwUpdater();
    explicit TKVFwUpdater(VersionsOnly);
    // A pass's updater clears the prompt and stops the alert thread.
    ~TKVFwUpdater();
    TKVFwUpdater(TKVFwUpdater const&) = delete;
    TKVFwUpdater& operator=(TKVFwUpdater const&) = delete;

    bool updateLUMO();
    // The board's ARM FPGA loader, then its bridge FPGA, both always; true
    // when both succeeded. `rebootNeeded` is only ever set.
    bool updateQBRXByBoard(bool& rebootNeeded, FWM_ARM_BOARD_T board, const std::string& boardName,
                           const std::string& imageDir);
    // Every board of `boards` in ascending order; true when all succeeded.
    bool updateQBRX(bool& rebootNeeded, LoaderSvc::ArmBoardMap& boards);
    // The digits right after the first `token` in `text` (blanks and tabs
    // skipped), or "".
    static std::string getVersion(std::string text, std::string token);
    // One "Norv ARM FPGA Loader" record per board, appended.
    void getHwVerInfo(LoaderSvc::ArmBoardMap& boards, std::vector<HwVerInfo::Device>& records);
    // The BIOS revision text's version after `versionToken` (else after
    // `fallbackToken`) against the images of `imagePrefix`; prototype units
    // are skipped. `rebootNeeded` is only ever set.
    bool updateBios(bool& rebootNeeded, const BiosFwInfo& info);

    // The pass already ran since boot: its users check nothing.
    bool alreadyUpdated;
    // Where each ARM board's bridge FPGA sits: PIC and PCI locale.
    std::map<FWM_ARM_BOARD_T, std::pair<PIC_LOCALE_T, PCI_LOCALE_T>> boardLocales;

private:
    void fillBoardLocales();

    bool passStarted;
};

}  // namespace Hal

#endif
