/*
 * At construction, sets the Zembal2 image directories and the mezzanine TRQ24's kind and PCI
 * locale. Also provides the BIOS check that each model's update_bios calls with its own image
 * prefix.
 */
#include "svc/loader/blade/Zembal2LoaderSvc.h"

#include <string>

#include "dev/firmware/Bios.h"
#include "svc/loader/BiosCheckHlprs.h"
#include "svc/loader/FwmgrGlue.h"

namespace Hal {

namespace {
char const kSrc[] = "loader/Zembal2LoaderSvc";
}  // namespace

// These fields are assigned in the body, after the base class constructor has run.
Zembal2LoaderSvc::Zembal2LoaderSvc() {
    mainQbrxImageDir = "/usr/firmware/virtex4_v2_4xnl";
    mezzQbrxImageDir = "/usr/firmware/virtex5_faldun";
    trqImageDir = "/usr/firmware/trq24";
    trqFpgaKind = FWM_FPGA_TRQ24;
    trqPciLocale = 1;
}

Zembal2LoaderSvc::~Zembal2LoaderSvc() = default;

bool Zembal2LoaderSvc::update_gs_bios(bool& rebootNeeded, const char* imagePrefix) {
    Bios bios;
    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking BIOS");
    std::string installed;
    BiosCheckHlprs::guardedRead(kSrc, [&] {
        std::string rev;
        bios.getStringBiosRev(rev);
        std::string const digits =
            BiosCheckHlprs::versionAfter(rev, "Build: ", BiosCheckHlprs::kLast, BiosCheckHlprs::kDigits);
        // A build number forms the installed name only when shortNumber accepts it; with prefix
        // "x-" and digits "57" the name is "x-57". Otherwise installed stays empty when it reaches
        // checkInstalled.
        if (BiosCheckHlprs::shortNumber(digits)) {
            // A null prefix is treated as an empty one, so the name is the digits alone.
            installed = std::string(imagePrefix != nullptr ? imagePrefix : "") + digits;
        }
    });
    return BiosCheckHlprs::checkInstalled(kSrc, installed, std::string(), rebootNeeded, true,
                                          BiosCheckHlprs::kFlagIsFlash);
}

}  // namespace Hal
