/*
 * Detects the Pendrax appliance through the shared appliance helpers, configured by the Pendrax
 * line from applPfmLine.
 */
#include "pfm/PendraxPfmId.h"

#include "pfm/ApplPfmLine.h"

PendraxPfmId::PendraxPfmId(bool boardFirst, bool fwRecovery, bool mezzFitted, bool typeCached)
    : PfmDtctHlprs(boardFirst, fwRecovery, mezzFitted, typeCached) {}

PendraxPfmId::~PendraxPfmId() = default;

bool PendraxPfmId::pfmHwFileRead() {
    return Hal::applHwFileRead(*this, Hal::applPfmLine(kInstName));
}

void PendraxPfmId::pfmDtctBoard() {
    Hal::ApplPfmLine const& line = Hal::applPfmLine(kInstName);
    std::string rev;
    Hal::applReadSeeprom(*this, line, rev);
    Hal::LogDev::Ostream os;
    std::string::size_type p = rev.find('P');
    if (p == std::string::npos) {
        board = "P1";
    } else {
        // Takes two characters from the first 'P': a revision "A01P3" gives "P3", and a revision
        // with no 'P' at all gives "P1".
        board = rev.substr(p, 2);
        os(Hal::LOG_LVL_DEBUG, nullptr, 0, true) << line.logName << " board: " << board << std::endl;
    }
    os(Hal::LOG_LVL_INFO, nullptr, 0, true) << line.logName << ": pfm detected: " << pfmFullName << std::endl;
}
