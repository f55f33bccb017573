/*
 * Turns a TKVLoaderModel into the loader's BIOS info, its LUMO and version-report flags, and its
 * ARM board map. Each update_fw or getHwVerInfo call then creates its own TKVFwUpdater.
 */
#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

#include "svc/loader/tkv/TKVFwUpdater.h"

namespace Hal {

TKVBaseLoaderSvc::TKVBaseLoaderSvc(const TKVLoaderModel& model)
    : biosInfo{model.imagePrefix, model.fallbackToken, model.versionToken},
      lumoStep(model.lumo),
      reportsVersions(model.reportsVersions) {
    // Boards are keyed by board value, so a duplicate value keeps the last row. The map also hands
    // the boards to updateQBRX in ascending order.
    for (std::size_t i = 0; i < model.boardCount; ++i) {
        ArmBoardRow const& b = model.boards[i];
        armBoards[b.board] = std::make_pair(std::string(b.name), std::string(b.imageDir));
    }
}

TKVBaseLoaderSvc::~TKVBaseLoaderSvc() = default;

bool TKVBaseLoaderSvc::update_fw(bool& rebootNeeded) {
    TKVFwUpdater updater;
    rebootNeeded = false;
    // The updater's constructor already made the already-updated check. On this early return
    // rebootNeeded stays false, and the updater's destructor still clears the prompt and stops the
    // alert.
    if (updater.alreadyUpdated) {
        return true;
    }
    BiosFwInfo const bios = biosInfo;
    bool const biosOk = updater.updateBios(rebootNeeded, bios);
    // Models without the LUMO step count that step as passed.
    bool const lumoOk = lumoStep ? updater.updateLUMO() : true;
    // rebootNeeded is cleared above because updateBios and updateQBRX only ever set it to true.
    bool const boardsOk = updater.updateQBRX(rebootNeeded, armBoards);
    return biosOk && lumoOk && boardsOk;
}

bool TKVBaseLoaderSvc::update_chassis_fw(bool& /*rebootNeeded*/) {
    return true;
}

void TKVBaseLoaderSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& devices) {
    if (!reportsVersions) {
        return;
    }
    // The versions-only updater neither starts the alert nor checks the boot marker.
    TKVFwUpdater updater(TKVFwUpdater::kVersionsOnly);
    updater.getHwVerInfo(armBoards, devices);
}

}  // namespace Hal
