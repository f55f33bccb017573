/*
 * Turns a BIOS revision text into a version string and hands the resulting image name to the
 * firmware manager's BIOS check through the replaceable entry-point table. Token search and
 * trimming feed each other, so a caller gets the text after a token cut to an allowed character
 * set. The check then sets the caller's reboot flag by its FlagRule.
 */
#include "svc/loader/BiosCheckHlprs.h"

#include <cstdint>

#include "core/LogDev.h"
#include "svc/loader/FwmEntryPoints.h"
#include "svc/loader/FwmgrGlue.h"

namespace Hal {

char const BiosCheckHlprs::kDigits[] = "0123456789";
char const BiosCheckHlprs::kDottedDigits[] = "0123456789.";

bool BiosCheckHlprs::textAfter(std::string const& text, std::string const& token, Occurrence which,
                               std::string& rest) {
    if (token.empty()) {
        return false;
    }
    // kLast takes the final occurrence: in "a X1 X2" with token "X", rfind gives 5 and rest is
    // "2".
    std::string::size_type const at = which == kFirst ? text.find(token) : text.rfind(token);
    if (at == std::string::npos) {
        return false;
    }
    rest = text.substr(at + token.size());
    return true;
}

std::string BiosCheckHlprs::leadingRun(std::string const& rest, char const* keep) {
    std::string::size_type const start = rest.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return std::string();
    }
    std::string::size_type const end = rest.find_first_not_of(keep, start);
    // end - start keeps only the run: " 1.02a" with kDottedDigits gives "1.02", while "  abc"
    // gives "" because end equals start.
    return rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string BiosCheckHlprs::versionAfter(std::string const& text, std::string const& token, Occurrence which,
                                         char const* keep) {
    std::string rest;
    return textAfter(text, token, which, rest) ? leadingRun(rest, keep) : std::string();
}

bool BiosCheckHlprs::shortNumber(std::string const& text) {
    return !text.empty() && text.size() <= 5 && text.find_first_not_of(kDigits) == std::string::npos;
}

bool BiosCheckHlprs::checkInstalled(char const* source, std::string const& installed,
                                    std::string const& layoutFile, bool& rebootFlag, bool exactlyOne,
                                    FlagRule rule) {
    if (installed.empty()) {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, source, __LINE__, true)
            << "Currently installed BIOS version unavailable. Skipping update." << std::endl;
        if (rule == kFlagIsFlash) {
            rebootFlag = false;
        }
        return true;
    }
    uint32_t flashed = 0;
    int const r =
        fwmEntryPoints().check_bios_ver(&fwmgr_log, installed.c_str(), &flashed, layoutFile.c_str());
    if (rule == kFlagIsFlash) {
        // Under kFlagIsFlash the flag is set to whether flashed is exactly 1, so an earlier true
        // is cleared; kFlagOnlySet only raises it, for any nonzero value.
        rebootFlag = flashed == 1;
    } else if (flashed != 0) {
        rebootFlag = true;
    }
    return exactlyOne ? r == 1 : r != 0;
}

}  // namespace Hal
