#include "pfm/Q612PfmId.h"

#include <cstring>

#include "pfm/BladeDtct.h"

namespace {

const Hal::CpldDtctMsgs kMsgs = {
    nullptr,
    "Q612: cpld read pld version = 0x",
    "Q612: cpld read board rev = 0x",
    {"Q612: detected proto-1 board", "Q612: detected proto-2 board", "Q612: detected proto-3 board",
     "Q612: detected proto-4 board"},
    "Q612: unrecognized board rev 0x",
    "Q612: seeprom: board type: 0x",
    Hal::LOG_LVL_INFO,
    "Q612: unrecognized mezzanine board type 0x",
    "Q612: firmware update ok",
    "Q612: firmware recovery failed.",
};

const char kBase[] = "Q612";
const uint16_t kWembrilType = 3;

// Wembril versions from `first` on: the mezzanine's name and whether the
// version goes into it and into the identifier.
struct WembrilRow {
    unsigned int first;
    char const* mezz;  // null: "WEMBRIL" and the version
    bool versionInName;
};
// Last row first: the first row whose `first` the version reaches.
const WembrilRow kWembril[] = {
    {6, "WEMBRIL6", true},
    {3, nullptr, true},
    {0, "WEMBRIL", false},
};

const char* const kCachedBoards[] = {"P2", "P3", "P4", "Za1", "Ru2"};

// Cached mezzanine names and the version each stands for; -1: none fitted.
struct CachedMezz {
    char const* name;
    int version;
};
const CachedMezz kCachedMezz[] = {
    {"WEMBRIL", 0}, {"WEMBRIL3", 3}, {"WEMBRIL4", 4}, {"WEMBRIL5", 5}, {"WEMBRIL6", 6}, {"NONE", -1},
};

}  // namespace

Q612PfmId::Q612PfmId(bool boardFirst, bool fwRecovery, bool mezzFitted, bool typeCached)
    : PfmDtctHlprs(boardFirst, fwRecovery, mezzFitted, typeCached) {}

Q612PfmId::~Q612PfmId() = default;

void Q612PfmId::setBase() {
    mezz.clear();
    pfmFullName = kBase;
}

void Q612PfmId::setWembril(unsigned int version) {
    for (WembrilRow const& row : kWembril) {
        if (version >= row.first) {
            mezz = row.mezz != nullptr ? row.mezz : "WEMBRIL" + std::to_string(version);
            pfmFullName =
                std::string(kBase) + "ch" + (row.versionInName ? std::to_string(version) : "") + board;
            return;
        }
    }
}

void Q612PfmId::pfmDtctBoard() {
    Hal::cpldDtctBoard(*this, kMsgs);
}

bool Q612PfmId::pfmHwFileRead() {
    std::map<std::string, std::string> keys;
    if (!rdHwFileHlpr(keys)) {
        return false;
    }
    std::string const& cached = keys["board"];
    bool known = false;
    for (char const* b : kCachedBoards) {
        known = known || cached == b;
    }
    if (!known) {
        return false;
    }
    // Kept even when the mezzanine entry is refused: the probe that follows
    // then uses the cached board.
    board = cached;
    auto m = keys.find("mezz");
    if (m == keys.end()) {
        return false;
    }
    for (CachedMezz const& row : kCachedMezz) {
        if (m->second == row.name) {
            if (row.version < 0) {
                setBase();
            } else {
                setWembril(static_cast<unsigned int>(row.version));
            }
            Hal::bladeLog(Hal::LOG_LVL_INFO, "Q612: pfm detected from /BOARD ok");
            return true;
        }
    }
    Hal::bladeLog(Hal::LOG_LVL_INFO, "Q612: unknown mezz type in /MEZZ file: " + m->second);
    return false;
}

void Q612PfmId::pfmDtctMezz() {
    Hal::StoreSvc::VoltraneSeepromData rec;
    // The "ch4" factory of the board, whatever mezzanine is fitted.
    Hal::bladeMezzRecord(std::string(kBase) + "ch4" + board + "Host", rec);
    {
        Hal::LogDev::Ostream os;
        os(kMsgs.mezzTypeLevel, nullptr, 0, true) << kMsgs.mezzType << std::hex << rec.boardType << std::endl;
    }
    if (rec.boardType == kWembrilType) {
        setWembril(rec.revision);
        return;
    }
    {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_INFO, nullptr, 0, true)
            << kMsgs.unrecognizedMezz << std::hex << rec.boardType << std::endl;
    }
    setWembril(0);
}

void Q612PfmId::pfmFwRecovery() {
    Hal::cpldFwRecovery(std::string(kBase) + "Host", kMsgs);
}
