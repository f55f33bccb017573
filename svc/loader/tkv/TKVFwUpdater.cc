/*
 * Carries out the firmware steps of the management-processor generation for TKVBaseLoaderSvc. A
 * pass updater's constructor checks whether the pass already ran and starts the background alert.
 * Its destructor clears the prompt and stops the alert, so the alert lasts as long as the updater;
 * a versions-only updater skips both. Both kinds fill boardLocales from the board table, and
 * updateQBRXByBoard reads boardLocales and kindOf to find each board's bridge FPGA. updateBios and
 * updateQBRX only ever set rebootNeeded to true, so the caller must clear it first.
 */
#include "svc/loader/tkv/TKVFwUpdater.h"

#include <cstdint>

#include "core/LogDev.h"
#include "dev/firmware/Bios.h"
#include "svc/loader/BiosCheckHlprs.h"
#include "svc/loader/FwmEntryPoints.h"
#include "svc/loader/FwmgrGlue.h"
#include "svc/loader/LoaderStepHlprs.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/TKVFwUpdater";

// The bridge FPGA of each ARM board: where it sits and its kind. Boards
// without a row are checked at locales 0 as a QBRXE.
struct BoardRow {
    FWM_ARM_BOARD_T board;
    PIC_LOCALE_T pic;
    PCI_LOCALE_T pci;
    FWM_FPGA_T kind;
};
const BoardRow kBoards[] = {
    {1, PIC_LOCALE_MAIN, 1, FWM_FPGA_QBRX},    // caldrix
    {2, PIC_LOCALE_MEZZ, 1, FWM_FPGA_QBRXE},   // caldrix KZR
    {3, PIC_LOCALE_MAIN, 1, FWM_FPGA_QBRXE},   // pendrax2
    {4, PIC_LOCALE_MAIN, 1, FWM_FPGA_QBRX},    // kivrano
    {5, PIC_LOCALE_MEZZ, 1, FWM_FPGA_QBRXE},   // kivrano KZR0
    {6, PIC_LOCALE_MEZZ2, 2, FWM_FPGA_QBRXE},  // kivrano KZR1
};
// The highest board value updateQBRXByBoard accepts without logging an error.
const FWM_ARM_BOARD_T kLastBoard = 9;

// Searches the table linearly. For example, board 4 yields FWM_FPGA_QBRX, and board 7, which has
// no row, yields FWM_FPGA_QBRXE.
FWM_FPGA_T kindOf(FWM_ARM_BOARD_T board) {
    for (BoardRow const& r : kBoards) {
        if (r.board == board) {
            return r.kind;
        }
    }
    return FWM_FPGA_QBRXE;
}

// Writes one log line tagged with this file's source name and the caller's line.
void logLine(LogLevel level, unsigned line, std::string const& text) {
    LogDev::Ostream os;
    os(level, kSrc, line, true) << text << std::endl;
}

}  // namespace

TKVFwUpdater::TKVFwUpdater() : alreadyUpdated(false), passStarted(true) {
    if (fwmgr_already_updated()) {
        alreadyUpdated = true;
        // When the pass already ran, the prompt is cleared, but the alert still starts below, so
        // the destructor's stop always has a matching start.
        fwmgr_set_prompt(nullptr);
    }
    fwmgr_bg_alert_start();
    fillBoardLocales();
}

TKVFwUpdater::TKVFwUpdater(VersionsOnly) : alreadyUpdated(false), passStarted(false) {
    fillBoardLocales();
}

TKVFwUpdater::~TKVFwUpdater() {
    if (passStarted) {
        fwmgr_set_prompt(nullptr);
        fwmgr_bg_alert_stop();
    }
}

// Only boards with a table row get an entry here.
void TKVFwUpdater::fillBoardLocales() {
    for (BoardRow const& r : kBoards) {
        boardLocales[r.board] = std::make_pair(r.pic, r.pci);
    }
}

// check_lumo's nonzero result counts as success.
bool TKVFwUpdater::updateLUMO() {
    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking LUMO");
    return fwmEntryPoints().check_lumo(&fwmgr_log) != 0;
}

bool TKVFwUpdater::updateQBRXByBoard(bool& rebootNeeded, FWM_ARM_BOARD_T board, const std::string& boardName,
                                     const std::string& imageDir) {
    // An out-of-range board is only logged; both of its checks still run below.
    if (board < 1 || board > kLastBoard) {
        logLine(LOG_LVL_ERR, __LINE__, "Invalid ARM FPGA board " + std::to_string(board));
    }
    // The prompt shows the board's name before its steps begin.
    fwmgr_set_prompt(boardName.c_str());
    logLine(LOG_LVL_INFO, __LINE__, "Check ARM FPGA Loader firmware and QBRX on " + boardName);
    uint32_t loaderFlag = 0;
    // The loader step runs first; the bridge FPGA step below runs even when this one fails.
    int const loaderR = LoaderStepHlprs::armLoader(
        "FW Update Do Not Interrupt - Checking ARM FPGA Loader Firmware", board, loaderFlag);
    // A board without a row is entered at locales 0 and checked there.
    std::pair<PIC_LOCALE_T, PCI_LOCALE_T> const locales = boardLocales[board];
    uint32_t fpgaFlag = 0;
    // The serial transport is addressed by the board value, and the FPGA kind comes from the same
    // table as the locales.
    int const fpgaR =
        LoaderStepHlprs::fpga({"FW Update Do Not Interrupt - Checking QBRX", kindOf(board), locales.first,
                               locales.second, FWM_TRANSPORT_SERIAL, imageDir, board},
                              fpgaFlag);
    if (loaderFlag != 0 || fpgaFlag != 0) {
        rebootNeeded = true;
    }
    // Both helpers report success as nonzero; either flag being set asks for a reboot, whichever
    // step failed.
    return loaderR != 0 && fpgaR != 0;
}

bool TKVFwUpdater::updateQBRX(bool& rebootNeeded, LoaderSvc::ArmBoardMap& boards) {
    bool ok = true;
    for (auto const& b : boards) {
        // A failing board is logged and fails the result, but every later board is still checked.
        if (!updateQBRXByBoard(rebootNeeded, b.first, b.second.first, b.second.second)) {
            logLine(LOG_LVL_INFO, __LINE__, "QBRX loader and firmware update failed on " + b.second.first);
            ok = false;
        }
    }
    return ok;
}

std::string TKVFwUpdater::getVersion(std::string text, std::string token) {
    return BiosCheckHlprs::versionAfter(text, token, BiosCheckHlprs::kFirst, BiosCheckHlprs::kDigits);
}

void TKVFwUpdater::getHwVerInfo(LoaderSvc::ArmBoardMap& boards, std::vector<HwVerInfo::Device>& records) {
    for (auto const& b : boards) {
        // Each board starts from an empty string, so one board's version never carries over into
        // the next record.
        std::string version;
        fwmgr_get_arm_info(b.first, version);
        records.push_back(LoaderStepHlprs::record(b.second.first.c_str(), 4, "Norv ARM FPGA Loader",
                                                  {{"ARM FPGA Loader version", version}}));
    }
}

bool TKVFwUpdater::updateBios(bool& rebootNeeded, const BiosFwInfo& info) {
    Bios bios;
    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking BIOS");
    std::string installed;
    bool prototype = false;
    BiosCheckHlprs::guardedRead(kSrc, [&] {
        std::string rev;
        bios.getStringBiosRev(rev);
        // A revision text that contains this marker counts as a prototype: the read stops here and
        // the BIOS check is skipped with success.
        if (rev.find("OBJ-6901-") != std::string::npos) {
            prototype = true;
            return;
        }
        // versionToken is tried first, and fallbackToken only when it yields no digits.
        std::string digits = getVersion(rev, info.versionToken);
        if (digits.empty()) {
            digits = getVersion(rev, info.fallbackToken);
        }
        // The installed name is imagePrefix followed by the digits, and it is built only when
        // shortNumber accepts them; otherwise installed stays empty.
        if (BiosCheckHlprs::shortNumber(digits)) {
            installed = info.imagePrefix + digits;
        }
    });
    if (prototype) {
        logLine(LOG_LVL_INFO, __LINE__, "Prototype unit detected. Skip BIOS update.");
        return true;
    }
    // Unlike the Zembal2 check, this one passes false and kFlagOnlySet to checkInstalled.
    return BiosCheckHlprs::checkInstalled(kSrc, installed, std::string(), rebootNeeded, false,
                                          BiosCheckHlprs::kFlagOnlySet);
}

}  // namespace Hal
