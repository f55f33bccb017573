/*
 * Detects the Caldrix identifier through the shared appliance helpers: the cache read checks the
 * cached type against the Caldrix row, and the board probe reads the identifier and revision text
 * from the SEEPROM and derives the board name from that text. Any exception during the probe falls
 * back to K586 and P1.
 */
#include "pfm/CaldrixPfmId.h"

#include "pfm/ApplPfmLine.h"

CaldrixPfmId::CaldrixPfmId(bool boardFirst, bool fwRecovery, bool mezzFitted, bool typeCached)
    : PfmDtctHlprs(boardFirst, fwRecovery, mezzFitted, typeCached) {}

CaldrixPfmId::~CaldrixPfmId() = default;

bool CaldrixPfmId::pfmHwFileRead() {
    return Hal::applHwFileRead(*this, Hal::applPfmLine(kInstName));
}

void CaldrixPfmId::pfmDtctBoard() {
    Hal::ApplPfmLine const& line = Hal::applPfmLine(kInstName);
    Hal::LogDev::Ostream os;
    try {
        std::string rev;
        Hal::applReadSeeprom(*this, line, rev);
        // Example: "REV P03A" gives "P03"; "REV 2A" gives "P2A"; a text with neither pattern gives
        // "P1".
        std::string::size_type p = rev.find("REV P");
        if (p != std::string::npos) {
            board = rev.substr(p + 4, 3);
            os(Hal::LOG_LVL_DEBUG, nullptr, 0, true) << line.logName << " board: " << board << std::endl;
        } else if ((p = rev.find("REV ")) != std::string::npos) {
            board = "P" + rev.substr(p + 4, 2);
        } else {
            board = "P1";
        }
        os(Hal::LOG_LVL_INFO, nullptr, 0, true)
            << line.logName << ": pfm detected: " << pfmFullName << std::endl;
    } catch (std::exception const& e) {
        os(Hal::LOG_LVL_ERR, nullptr, 0, true)
            << line.logName << ": platform detect failed: (default to K586) " << e.what() << std::endl;
        // Overwrites any identifier the SEEPROM read already stored before a later read failed.
        pfmFullName = "K586";
        board = "P1";
    }
}
