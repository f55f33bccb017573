/*
 * Identifies the Zembal2-generation blades. The board revision comes from the CPLD through the
 * shared cpldDtctBoard helper, driven by this file's message set, and the mezzanine type comes
 * from its SEEPROM record. setBase and setFaldun are the only two end states: each sets mezz and
 * builds pfmFullName from pfmBaseId and board, so board must already be set when they run. A
 * hardware file can stand in for detection, but only when it names board "Ru2" and a mezzanine of
 * "FALDUN" or "NONE".
 */
#include "pfm/Zembal2PfmId.h"

#include "pfm/BladeDtct.h"

namespace {

// Log texts for the shared CPLD detection and recovery helpers, and for the mezzanine checks
// below.
const Hal::CpldDtctMsgs kMsgs = {
    "Zembal2: reading Cpld",
    "Zembal2: cpld read pld version = 0x",
    "Zembal2: cpld read board rev = 0x",
    {"Zembal2: detected proto-1 board", "Zembal2: detected proto-2 board", "Zembal2: detected proto-3 board",
     "Zembal2: detected proto-4 board"},
    "Zembal2: unrecognized board rev 0x",
    "Zembal2: seeprom: board type: 0x",
    Hal::LOG_LVL_DEBUG,
    "Zembal2: unrecognized mezzanine board type 0x",
    "Zembal2: firmware update ok",
    "Zembal2: firmware recovery failed.",
};

const char kCachedBoard[] = "Ru2";
// Mezzanine board types read from the SEEPROM that count as Faldun.
const uint16_t kFaldunTypes[] = {3, 4};

}  // namespace

Zembal2PfmId::Zembal2PfmId(bool boardFirst, bool fwRecovery, bool mezzFitted, bool typeCached)
    : PfmDtctHlprs(boardFirst, fwRecovery, mezzFitted, typeCached) {}

Zembal2PfmId::~Zembal2PfmId() = default;

void Zembal2PfmId::setBase() {
    mezz.clear();
    pfmFullName = pfmBaseId;
}

void Zembal2PfmId::setFaldun(unsigned int /*version*/) {
    mezz = "FALDUN";
    pfmFullName = pfmBaseId + "c1" + board;
}

void Zembal2PfmId::pfmDtctBoard() {
    Hal::cpldDtctBoard(*this, kMsgs);
}

bool Zembal2PfmId::pfmHwFileRead() {
    std::map<std::string, std::string> keys;
    // operator[] inserts an empty value for a missing "board" key, so a file without that key
    // fails the comparison as a different board would.
    if (!rdHwFileHlpr(keys) || keys["board"] != kCachedBoard) {
        return false;
    }
    board = keys["board"];
    auto m = keys.find("mezz");
    if (m == keys.end()) {
        return false;
    }
    if (m->second == "FALDUN") {
        // The file gives no version; setFaldun leaves it out of the identifier in any case.
        setFaldun(0);
    } else if (m->second == "NONE") {
        setBase();
    } else {
        Hal::bladeLog(Hal::LOG_LVL_INFO, "Zembal2: unknown mezz type in " + hwFile + " file: " + m->second);
        return false;
    }
    Hal::bladeLog(Hal::LOG_LVL_INFO, "Zembal2: pfm detected from " + hwFile + " ok");
    return true;
}

void Zembal2PfmId::pfmDtctMezz() {
    Hal::StoreSvc::VoltraneSeepromData rec;
    // Looked up by name: with base "Q916" and board "Ru2" the record name is "Q916c1Ru2Host".
    Hal::bladeMezzRecord(pfmBaseId + "c1" + board + "Host", rec);
    {
        Hal::LogDev::Ostream os;
        os(kMsgs.mezzTypeLevel, nullptr, 0, true) << kMsgs.mezzType << std::hex << rec.boardType << std::endl;
    }
    for (uint16_t type : kFaldunTypes) {
        if (rec.boardType == type) {
            setFaldun(rec.revision);
            return;
        }
    }
    {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_INFO, nullptr, 0, true)
            << kMsgs.unrecognizedMezz << std::hex << rec.boardType << std::endl;
    }
    // An unrecognised board type is logged and then still treated as Faldun, so detection never
    // ends without a mezzanine.
    setFaldun(0);
}

void Zembal2PfmId::pfmFwRecovery() {
    Hal::cpldFwRecovery(pfmBaseId + "Host", kMsgs);
}
