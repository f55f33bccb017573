/*
 * Runs the shared detection sequence. doDtctHlpr calls the detector's virtual probes in an order
 * set by its four switches and records completion in dtctDone, which getPfmFullNameHlpr checks so
 * that a completed sequence is not repeated. The /BOARD cache is read through readKeyValTokens and
 * rewritten after any probe that left a board.
 */
#include "pfm/PfmDtctHlprs.h"

#include <fstream>

#include "base/HalRoot.h"
#include "pfm/KeyValTokens.h"

// The bodies of the operations no detector's switches reach must stop the
// process in every build, release builds included.
#undef NDEBUG
#include <cassert>

PfmDtctHlprs::PfmDtctHlprs(bool boardFirst, bool fwRecovery, bool mezzFitted, bool typeCached)
    : dtctBoardFirst(boardFirst),
      fwRecoveryOnFail(fwRecovery),
      hasMezz(mezzFitted),
      cacheType(typeCached),
      dtctDone(false),
      boardRev(0),
      hwFile("/BOARD") {}

PfmDtctHlprs::~PfmDtctHlprs() = default;

void PfmDtctHlprs::pfmDtctMezz() {
    assert(0);
}

void PfmDtctHlprs::pfmFwRecovery() {
    assert(0);
}

void PfmDtctHlprs::doDtctHlpr() {
    bool retry = false;
    // Board first: a throwing probe sets retry, recovery runs if enabled, and the probe is
    // repeated inside the next try, where a second failure ends the sequence with dtctDone false.
    if (dtctBoardFirst) {
        try {
            pfmDtctBoard();
            dtctDone = true;
        } catch (std::exception const& e) {
            retry = true;
            if (fwRecoveryOnFail) {
                Hal::LogDev::Ostream os;
                os(Hal::LOG_LVL_ERR, nullptr, 0, true)
                    << "PfmDtctHlprs: board detect failed: attempting recovery. " << e.what() << std::endl;
            }
        }
        // Outside the handlers: a failed recovery is not a failed probe and
        // leaves the sequence.
        if (retry && fwRecoveryOnFail) {
            pfmFwRecovery();
        }
    }
    try {
        if (retry) {
            pfmDtctBoard();
        }
        // A usable cache overrides the board a board-first probe set, and skips the mezzanine
        // probe and the cache write.
        if (pfmHwFileRead()) {
            dtctDone = true;
            return;
        }
        if (!dtctBoardFirst) {
            pfmDtctBoard();
        }
        if (hasMezz) {
            pfmDtctMezz();
        }
        dtctDone = true;
        // An empty board leaves the cache alone, so the next run probes the hardware again.
        if (!board.empty()) {
            wrHwFileHlpr();
        }
    } catch (std::exception const& e) {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_ERR, nullptr, 0, true)
            << "PfmDtctHlprs: board detect failed: " << e.what() << std::endl;
        // Left false so that a later getPfmFullNameHlpr call runs the whole sequence again.
        dtctDone = false;
    }
}

bool PfmDtctHlprs::rdHwFileHlpr(std::map<std::string, std::string>& keys) {
    std::ifstream in(Hal::rootedPath(hwFile));
    if (!in.is_open()) {
        return false;
    }
    Hal::readKeyValTokens(in, keys);
    auto it = keys.find("board");
    return it != keys.end() && !it->second.empty();
}

void PfmDtctHlprs::wrHwFileHlpr() {
    // Truncated: the file holds only the lines written below, and keys read earlier are dropped.
    std::ofstream out(Hal::rootedPath(hwFile), std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_NOTICE, nullptr, 0, true)
            << "PfmDtctHlprs: failed to write to " << hwFile << " cache file" << std::endl;
        return;
    }
    if (cacheType) {
        out << "type=" << pfmFullName << '\n';
    }
    if (hasMezz) {
        out << "mezz=" << mezz << '\n';
    }
    out << "board=" << board << '\n';
}

bool PfmDtctHlprs::getPfmFullNameHlpr(std::string& result) {
    if (!dtctDone) {
        doDtctHlpr();
    }
    result = pfmFullName;
    return !result.empty();
}

bool PfmDtctHlprs::getPfmFullNameHlpr(char const* baseId, std::string& result) {
    pfmBaseId = baseId != nullptr ? baseId : "";
    return getPfmFullNameHlpr(result);
}
