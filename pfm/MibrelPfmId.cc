/*
 * Identifies a Mibrel blade in two steps that build on each other. First, a P2 main board is
 * recognised when the part number in the mainboard SEEPROM record contains kP2PartNumber. Then the
 * PCI counts of four switch chips are matched against kSwitchRows, and the first row they satisfy
 * appends its suffix. The identifier is built on pfmBaseId, which getPfmFullNameHlpr sets before
 * the sequence runs. Device errors in either step are logged rather than thrown, leaving the base
 * identifier, and a cached board is accepted only when it is one of kCachedBoards.
 */
#include "pfm/MibrelPfmId.h"

#include <iterator>

#include "dev/pci/PciDev.h"
#include "dev/can/VoltraneSeeprom.h"
#include "pfm/BladeDtct.h"

namespace {

const char kP2PartNumber[] = "400-4874-61";
const uint16_t kPartNumberTag = 0x104;
const std::size_t kPartNumberShown = 19;
const uint16_t kSwitchVendor = 0x14E4;

// The switch chips whose counts tell the configuration.
enum Chip { k843, k845, k745, k844, kChips };
const uint16_t kChipIds[kChips] = {0xB843, 0xB845, 0xB745, 0xB844};

// What a row asks of one chip's count.
enum Need { kAny, kOne, kNotOne };

// The first row whose needs the counts meet decides.
struct SwitchRow {
    Need need[kChips];
    char const* suffix;  // appended to board; null: the production board
    char const* line;
};
const SwitchRow kSwitchRows[] = {
    {{kOne, kOne, kAny, kAny}, "A", "Mibrel: detected switch config 'A' board"},
    {{kOne, kAny, kOne, kAny}, "B", "Mibrel: detected switch config 'B' board"},
    {{kNotOne, kAny, kOne, kOne}, nullptr, "Mibrel production switch config detected"},
};

const char* const kCachedBoards[] = {"A", "P2A", "B", "P2B", "P2"};

bool meets(Need need, std::size_t count) {
    // kAny accepts any count, kOne needs exactly one chip and kNotOne anything else, so a count of
    // 0 or 2 meets kNotOne.
    return need == kAny || (need == kOne) == (count == 1);
}

void logAt(Hal::LogLevel level, unsigned line, std::string const& text) {
    Hal::LogDev::Ostream os;
    os(level, __FILE__, line, true) << text << std::endl;
}

}  // namespace

MibrelPfmId::MibrelPfmId(bool boardFirst, bool fwRecovery, bool mezzFitted, bool typeCached)
    : PfmDtctHlprs(boardFirst, fwRecovery, mezzFitted, typeCached),
      pci(Hal::bladePciDev()),
      seeprom(Hal::bladeVoltraneSeeprom()) {}

MibrelPfmId::~MibrelPfmId() = default;

void MibrelPfmId::setBase() {
    pfmFullName = pfmBaseId;
}

void MibrelPfmId::pfmDtctBoard() {
    setBase();
    // Cleared so that a retried probe does not append its suffix to the board left by the first
    // attempt.
    board.clear();
    try {
        Hal::StoreSvc::VoltraneSeepromData rec;
        seeprom.getMainboardSeeprom(rec);
        std::string partNumber;
        auto it = rec.fields.find(kPartNumberTag);
        if (it != rec.fields.end()) {
            partNumber.assign(it->second.begin(), it->second.end());
            logAt(Hal::LOG_LVL_DEBUG, __LINE__,
                  "400 level part num:" + partNumber.substr(0, kPartNumberShown));
        }
        if (partNumber.find(kP2PartNumber) != std::string::npos) {
            board = "P2";
            Hal::bladeLog(Hal::LOG_LVL_NOTICE, "Mibrel P2 board detected");
        } else {
            Hal::bladeLog(Hal::LOG_LVL_NOTICE, "Mibrel P3 board detected");
        }
    } catch (Hal::DevErr const&) {
        logAt(Hal::LOG_LVL_DEBUG, __LINE__, "unable to read part#");
    }
    try {
        std::size_t counts[kChips];
        for (int c = 0; c < kChips; ++c) {
            Hal::PciDev::Range r = pci.lkupbyVendorDevid(kSwitchVendor, kChipIds[c]);
            counts[c] = static_cast<std::size_t>(std::distance(r.first, r.second));
        }
        // Rows are tried in order: counts of one each for 843, 845 and 745 meet both A and B, and
        // A wins.
        for (SwitchRow const& row : kSwitchRows) {
            bool match = true;
            for (int c = 0; c < kChips; ++c) {
                match = match && meets(row.need[c], counts[c]);
            }
            if (!match) {
                continue;
            }
            // With pfmBaseId "Q274" and a P2 board, row A gives board "P2A" and identifier
            // "Q274P2A". The production row gives board "Q274" and identifier "Q274" on a P3
            // board, and identifier "Q274P2" on a P2 board.
            if (row.suffix != nullptr) {
                board += row.suffix;
                pfmFullName += board;
            } else if (board.empty()) {
                board = pfmBaseId;
            } else {
                pfmFullName += board;
            }
            Hal::bladeLog(Hal::LOG_LVL_NOTICE, row.line);
            return;
        }
        // With no row met, board stays "P2" or empty, and an empty board keeps doDtctHlpr from
        // writing the cache.
        Hal::bladeLog(Hal::LOG_LVL_NOTICE, "Mibrel: unrecognized switch configuration");
    } catch (Hal::DevErr const& e) {
        logAt(Hal::LOG_LVL_ERR, __LINE__,
              "MibrelPfmId::dtctBoard: HAL device error - assuming " + pfmBaseId + " board: " + e.what());
    } catch (std::exception const& e) {
        logAt(
            Hal::LOG_LVL_ERR, __LINE__,
            "MibrelPfmId::dtctBoard: HAL unknown exception - assuming " + pfmBaseId + " board: " + e.what());
    }
}

bool MibrelPfmId::pfmHwFileRead() {
    std::map<std::string, std::string> keys;
    if (!rdHwFileHlpr(keys)) {
        return false;
    }
    // rdHwFileHlpr returned true only with a non-empty "board" entry, so operator[] finds an
    // existing value here.
    std::string const& cached = keys["board"];
    for (char const* b : kCachedBoards) {
        if (cached == b) {
            board = cached;
            Hal::bladeLog(Hal::LOG_LVL_INFO, "Mibrel: pfm detected from /BOARD ok");
            return true;
        }
    }
    return false;
}

void MibrelPfmId::pfmFwRecovery() {
    Hal::bladeLog(Hal::LOG_LVL_INFO, Hal::bladeFwUpdate(pfmBaseId + "Host")
                                         ? "Mibrel: firmware update ok"
                                         : "Mibrel: firmware recovery failed.");
}
