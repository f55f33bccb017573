// Checks that several loaders make, each reduced to one boolean.
#include <string>

#include "core/LogDev.h"
#include "svc/loader/FwmEntryPoints.h"
#include "svc/loader/FwmgrGlue.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/FwmgrGlue";

struct ChassisPicRow {
    char const* text;
    PIC_LOCALE_T locale;
};

// Rows are checked in array order, each announced at notice level before its check.
const ChassisPicRow kFourSlotPics[] = {
    {"Checking annunciator 1 ...", PIC_LOCALE_ANNUNCIATOR1},
    {"Checking annunciator 2 ...", PIC_LOCALE_ANNUNCIATOR2},
    {"Checking fan tray ...", PIC_LOCALE_FANTRAY},
};
const ChassisPicRow kEightSlotPics[] = {
    {"Checking P8 annunciator 1 ...", PIC_LOCALE_P8_ANNUNCIATOR1},
    {"Checking P8 annunciator 2 ...", PIC_LOCALE_P8_ANNUNCIATOR2},
    {"Checking P8 fan tray 1 ...", PIC_LOCALE_P8_FANTRAY1},
    {"Checking P8 fan tray 2 ...", PIC_LOCALE_P8_FANTRAY2},
};

// The PIC check's out-flag is never looked at here.
bool checkPic(PIC_LOCALE_T locale) {
    uint32_t reboot = 0;
    return fwmEntryPoints().check_pic_ver(locale, 0, &fwmgr_log, &reboot) != 0;
}

// N is deduced from the array, so a row added to a table is checked with no other change.
template <size_t N>
bool checkChassisPics(ChassisPicRow const (&rows)[N]) {
    bool ok = true;
    for (ChassisPicRow const& r : rows) {
        {
            LogDev::Ostream os;
            os(LOG_LVL_NOTICE, kSrc, __LINE__, true) << r.text << std::endl;
        }
        // checkPic comes first so a failure never skips the remaining PICs; ok stays false once
        // any check fails.
        ok = checkPic(r.locale) && ok;
    }
    return ok;
}

}  // namespace

bool fwmgr_update_rp(int processor) {
    // Only an exact RP_LOCALE_ZRQ picks the chassis controller; every other value, invalid ones
    // included, maps to RP_LOCALE_LOP.
    RP_LOCALE_T const rp = processor == RP_LOCALE_ZRQ ? RP_LOCALE_ZRQ : RP_LOCALE_LOP;
    return fwmEntryPoints().check_rp_ver(rp, &fwmgr_log) != 0;
}

bool fwmgr_update_can_pics() {
    bool ok = true;
    for (PIC_LOCALE_T locale : {PIC_LOCALE_CAN1, PIC_LOCALE_CAN2, PIC_LOCALE_SPR}) {
        // As in checkChassisPics, every PIC is checked even after a failure.
        ok = checkPic(locale) && ok;
    }
    return ok;
}

bool fwmgr_update_cpld(const std::string& prefix, uint16_t lowestAuto, const std::string& gpioFile) {
    // An empty gpio file name still reaches the callee as "", never as null.
    return fwmEntryPoints().check_cpld_ver(prefix.c_str(), lowestAuto, &fwmgr_log, gpioFile.c_str()) != 0;
}

bool fwmgr_update_can_chassis_pics(uint16_t size) {
    switch (size) {
        case 4:
            return checkChassisPics(kFourSlotPics);
        case 8:
            return checkChassisPics(kEightSlotPics);
        // An unknown size logs nothing and calls no check.
        default:
            return false;
    }
}

}  // namespace Hal
