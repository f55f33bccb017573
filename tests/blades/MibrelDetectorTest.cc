/*
 * Checks the Mibrel detectors Q274PfmId and Q709PfmId. They combine the main board SEEPROM's part
 * number with the PCI switch chip ids into an identifier and a /BOARD entry. setPartNumber
 * rebuilds the simulated chassis and SEEPROM accessor so no earlier read is cached, and
 * setSwitchChips installs a fresh PCI inventory before each detection. A part number containing
 * 400-4874-61 marks a P2 board; the chip ids choose config A, B or production.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "BladeDtctFixture.h"
#include "core/NotInitialized.h"
#include "pfm/MibrelPfmId.h"

namespace {

using namespace BladeDtctTest;

const uint16_t kPartNumberTag = 0x104;

class MibrelDetector : public Fixture {
protected:
    // Part number: a text for tag 0x104, "" for no such tag, null for a
    // main board SEEPROM whose two copies are both bad.
    void setPartNumber(const char* pn) {
        // The old simulation goes first, so the new one attached to the same daemon holds none of
        // the earlier images.
        sim.reset();
        sim.reset(new HalSim::SimChassisCan(can));
        freshSeeprom();
        if (pn == nullptr) {
            return;
        }
        std::vector<HalSim::SimSeepromField> fields = {{0x0101, text("MB")}};
        if (*pn != 0) {
            fields.push_back({kPartNumberTag, text(pn)});
        }
        setMainboard(fields);
    }
};

// Config A needs 0xB843 with 0xB845 and wins when B also fits; B needs 0xB843 with 0xB745. Two
// 0xB843 with 0xB745 and 0xB844 count as production, and a lone 0xB843 is unrecognized. The board
// file keeps P2 even when the config is unrecognized, and a P3 production board is written as
// Q274.
TEST_F(MibrelDetector, PartNumberAndSwitchConfiguration) {
    struct Case {
        const char* name;
        const char* partNumber;
        std::vector<uint16_t> chips;
        const char* id;
        const char* board;
        std::vector<std::string> notices;
    } const cases[] = {
        {"P2 after a prefix, config A",
         "XX-400-4874-61-ZZZZZZZZZZ",
         {0xB843, 0xB845},
         "Q274P2A",
         "P2A",
         {"Mibrel P2 board detected", "Mibrel: detected switch config 'A' board"}},
        {"P2, config B",
         "400-4874-61",
         {0xB843, 0xB745},
         "Q274P2B",
         "P2B",
         {"Mibrel P2 board detected", "Mibrel: detected switch config 'B' board"}},
        {"P2, production",
         "400-4874-61",
         {0xB745, 0xB844},
         "Q274P2",
         "P2",
         {"Mibrel P2 board detected", "Mibrel production switch config detected"}},
        {"no part number, production",
         "",
         {0xB745, 0xB844},
         "Q274",
         "Q274",
         {"Mibrel P3 board detected", "Mibrel production switch config detected"}},
        {"other part number, config A wins over B",
         "400-9999-01",
         {0xB843, 0xB845, 0xB745},
         "Q274A",
         "A",
         {"Mibrel P3 board detected", "Mibrel: detected switch config 'A' board"}},
        {"two 0xB843: production",
         "",
         {0xB843, 0xB843, 0xB745, 0xB844},
         "Q274",
         "Q274",
         {"Mibrel P3 board detected", "Mibrel production switch config detected"}},
        {"P2, one 0xB843 only",
         "400-4874-61",
         {0xB843},
         "Q274",
         "P2",
         {"Mibrel P2 board detected", "Mibrel: unrecognized switch configuration"}},
        {"SEEPROM unreadable, config B",
         nullptr,
         {0xB843, 0xB745},
         "Q274B",
         "B",
         {"Mibrel: detected switch config 'B' board"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        std::filesystem::remove(root.file("/BOARD"));
        setPartNumber(c.partNumber);
        setSwitchChips(c.chips);
        EXPECT_EQ(c.id, dtctPfm<Q274PfmId>());
        EXPECT_EQ(c.notices, log.with(Hal::LOG_LVL_NOTICE));
        EXPECT_EQ(std::string("board=") + c.board + "\n", board());
        // The debug line appears exactly when the SEEPROM is unreadable, and then no P2 or P3
        // notice is logged.
        bool unreadable = c.partNumber == nullptr;
        EXPECT_EQ(unreadable, log.has(Hal::LOG_LVL_DEBUG, "unable to read part#\n"));
        if (c.partNumber != nullptr && *c.partNumber != 0) {
            // Only the first 19 characters are logged: XX-400-4874-61-ZZZZZZZZZZ appears as
            // XX-400-4874-61-ZZZZ.
            EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG,
                                "400 level part num:" + std::string(c.partNumber).substr(0, 19) + "\n"));
        }
    }
}

// On a P2 blade with config A, the identifier is Q274P2A whatever the cache holds. A cached P2B is
// kept as the board, while a production entry or a lowercase p2a is refused and rewritten as P2A.
TEST_F(MibrelDetector, CacheOnAP2ABlade) {
    struct Case {
        const char* cache;
        const char* board;
        const char* file;
    } const cases[] = {
        {"board=P2B\n", "P2B", "board=P2B\n"},
        // A production board's cache is not taken, and is written anew.
        {"board=Q274\n", "P2A", "board=P2A\n"},
        {"board=p2a\n", "P2A", "board=P2A\n"},
    };
    setPartNumber("400-4874-61");
    setSwitchChips({0xB843, 0xB845});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cache);
        log.clear();
        writeBoard(c.cache);
        Q274PfmId det(true, true, false, false);
        std::string id;
        EXPECT_TRUE(det.getPfmFullNameHlpr("Q274", id));
        EXPECT_EQ("Q274P2A", id);
        EXPECT_EQ(c.board, det.board);
        EXPECT_EQ(c.file, board());
        // The cache-accepted line appears only when the file is left as written.
        EXPECT_EQ(std::string(c.file) == c.cache,
                  log.has(Hal::LOG_LVL_INFO, "Mibrel: pfm detected from /BOARD ok\n"));
    }
}

TEST_F(MibrelDetector, Q709AndRecovery) {
    setPartNumber("400-4874-61");
    setSwitchChips({0xB745, 0xB844});
    // A production P2 blade gives Q709P2 without making any factory.
    EXPECT_EQ("Q709P2", dtctPfm<Q709PfmId>());
    EXPECT_EQ(0, bladeFtry().ftriesMade);

    // The probe fails only on errors other than device errors; a recovery
    // through the platform's loader then runs once.
    Q709PfmId det(true, true, false, false);
    // With pfmBaseId set to Q709, each pfmFwRecovery call runs one loader update, so the two calls
    // give two updates and live returns to zero.
    det.pfmBaseId = "Q709";
    bladeFtry().loader = BladeFtryState::Loader::False;
    det.pfmFwRecovery();
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "Mibrel: firmware recovery failed.\n"));
    bladeFtry().loader = BladeFtryState::Loader::True;
    det.pfmFwRecovery();
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "Mibrel: firmware update ok\n"));
    EXPECT_EQ(2, bladeFtry().updates);
    EXPECT_EQ(0, bladeFtry().live);
}

}  // namespace
