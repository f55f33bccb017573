/*
 * Reads the SMBIOS BIOS revision, takes the dotted digits after the last "Build: ", drops the dots
 * when the shape is accepted, and passes prefix plus result to the shared BIOS check. That check
 * succeeds only on a return of exactly 1 and sets the reboot flag to whether a new BIOS was
 * flashed.
 */
#include "svc/loader/BiosUpdater.h"

#include <algorithm>

#include "core/LogDev.h"
#include "dev/firmware/SMBios.h"
#include "svc/loader/BiosCheckHlprs.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/BiosUpdater";

void debugLine(unsigned line, std::string const& text) {
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSrc, line, true) << text << std::endl;
}

}  // namespace

bool BiosUpdater::update(bool& rebootFlag) {
    SMBios smbios;
    std::string installed;
    BiosCheckHlprs::guardedRead(kSrc, [&] {
        std::string rev;
        smbios.getBiosRev(rev);
        debugLine(__LINE__, "BIOS rev: [" + rev + "] Token: [" + kVersionToken + "]");
        std::string rest;
        if (!BiosCheckHlprs::textAfter(rev, kVersionToken, BiosCheckHlprs::kLast, rest)) {
            return;
        }
        debugLine(__LINE__, "Version: [" + rest + "]");
        std::string const converted =
            cnvrtVer(BiosCheckHlprs::leadingRun(rest, BiosCheckHlprs::kDottedDigits));
        // An unaccepted shape leaves installed empty, which checkInstalled treats as nothing to
        // check and reports as success.
        if (!converted.empty()) {
            installed = imagePrefix + converted;
        }
    });
    return BiosCheckHlprs::checkInstalled(kSrc, installed, layoutFile, rebootFlag, true,
                                          BiosCheckHlprs::kFlagIsFlash);
}

std::string BiosUpdater::cnvrtVer(const std::string& version) {
    auto const dots = std::count(version.begin(), version.end(), '.');
    // 8 characters with 2 dots ("1.02.003") or 10 with 3; only the totals are tested, so
    // "12.3.456" also passes.
    if ((version.size() == 8 && dots == 2) || (version.size() == 10 && dots == 3)) {
        std::string out = version;
        out.erase(std::remove(out.begin(), out.end(), '.'), out.end());
        return out;
    }
    return std::string();
}

}  // namespace Hal
