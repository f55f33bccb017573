#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardFixture.h"
#include "StandInFtry.h"
#include "core/HalSvcs.h"
#include "core/hal_pfm.h"
#include "pfm/CaldrixPfmId.h"
#include "pfm/GalmuthPfmId.h"
#include "pfm/PendraxPfmId.h"

namespace {

using BoardTest::seeprom;

class Appliance : public BoardTest::BoardFixture {
protected:
    BoardTest::StandInFtries ftries;
};

// An accepted cache is returned as is: no SEEPROM store is made, and /BOARD is left byte for byte
// unchanged.
TEST_F(Appliance, CaldrixTrustsAnAcceptedCache) {
    writeBoard("type=K651\nboard=P2\n");
    EXPECT_EQ("K651", dtctPfm<CaldrixPfmId>());
    EXPECT_TRUE(logged(Hal::LOG_LVL_INFO, "Caldrix: pfm detected from /BOARD: K651"));
    EXPECT_TRUE(logged(Hal::LOG_LVL_DEBUG, "pfmid = K651"));
    EXPECT_EQ(0, seeprom().storesMade);
    EXPECT_EQ("type=K651\nboard=P2\n", board());
}

TEST_F(Appliance, CaldrixProbesWithoutAUsableCache) {
    seeprom().put(440, "K651");
    seeprom().put(288, "REV P2A");
    // The three unusable caches are no file, the unknown type K999, and an empty board. Each one
    // leads to a probe that rewrites /BOARD from "REV P2A" as board P2A.
    for (char const* cache : {static_cast<char const*>(nullptr), "type=K999 board=P2", "type=K651 board="}) {
        HalTest::FixtureRoot fixture;
        HalTest::LogLines lines;
        if (cache != nullptr) {
            fixture.write("/BOARD", cache);
        }
        // Cleared each round so that the deletion order checked is this probe's own.
        seeprom().deleted.clear();
        EXPECT_EQ("K651", dtctPfm<CaldrixPfmId>()) << (cache ? cache : "no cache");
        EXPECT_EQ("type=K651\nboard=P2A\n", HalTest::readFile(fixture.file("/BOARD")));
        // The factory goes first, then its store.
        EXPECT_EQ((std::vector<std::string>{"ftry", "store"}), seeprom().deleted);
        EXPECT_EQ(0, seeprom().live);
        if (cache != nullptr && std::string(cache).find("K999") != std::string::npos) {
            EXPECT_TRUE(lines.has(Hal::LOG_LVL_INFO, "Caldrix: unknown platform type in /BOARD: K999\n"));
        }
        EXPECT_TRUE(lines.has(Hal::LOG_LVL_DEBUG, "Caldrix board: P2A\n"));
        EXPECT_TRUE(lines.has(Hal::LOG_LVL_INFO, "Caldrix: pfm detected: K651\n"));
    }
}

// What each line's probe makes of the SEEPROM's identifier and revision text.
TEST_F(Appliance, ProbedIdentifierAndRevision) {
    struct Case {
        bool caldrix;
        char const* id;
        char const* rev;
        char const* wantId;
        char const* wantBoard;
        bool boardLogged;
    };
    // Examples of what the probes extract. "HW REV P12345" keeps P12. "REV 3" becomes P3 without
    // the debug board line. "rev p2" gives the default P1. The identifier K9165 is cut to K916. On
    // Pendrax, "A P7B" gives P7, "PA1" gives PA, and "none" gives P1.
    Case const cases[] = {
        {true, "K651", "REV P2A", "K651", "P2A", true},
        {true, "K916", "HW REV P12345", "K916", "P12", true},
        {true, "K586", "REV P", "K586", "P", true},
        {true, "K586", "REV 3", "K586", "P3", false},
        {true, "K586", "X REV 12345", "K586", "P12", false},
        {true, "K586", "ends in REV ", "K586", "P", false},
        {true, "K586", "rev p2", "K586", "P1", false},
        {true, "K9165", "", "K916", "P1", false},
        {true, "Z1", "REV P4", "Z1", "P4", true},
        {false, "R728", "A P7B", "R728", "P7", true},
        {false, "R363", "PA1", "R363", "PA", true},
        {false, "R651", "xyzP", "R651", "P", true},
        {false, "R651", "none", "R651", "P1", false},
        // The revision field is 20 characters at most.
        {false, "R651", "abcdefghijklmnopqrstP", "R651", "P1", false},
    };
    for (Case const& c : cases) {
        // A fresh SEEPROM state each case, so the reads counter starts at 0. Every probe must read
        // exactly twice.
        seeprom() = BoardTest::SeepromState();
        seeprom().put(440, c.id);
        seeprom().put(288, c.rev);
        HalTest::LogLines lines;
        std::string what = std::string(c.id) + " / " + c.rev;
        std::string id, rev;
        if (c.caldrix) {
            CaldrixPfmId det(false, false, false, true);
            det.pfmDtctBoard();
            id = det.pfmFullName;
            rev = det.board;
        } else {
            PendraxPfmId det(false, false, false, true);
            det.pfmDtctBoard();
            id = det.pfmFullName;
            rev = det.board;
        }
        EXPECT_EQ(c.wantId, id) << what;
        EXPECT_EQ(c.wantBoard, rev) << what;
        std::string boardLine =
            std::string(c.caldrix ? "Caldrix" : "Pendrax") + " board: " + c.wantBoard + "\n";
        EXPECT_EQ(c.boardLogged, lines.has(Hal::LOG_LVL_DEBUG, boardLine)) << what;
        EXPECT_EQ(2, seeprom().reads) << what;
    }
}

// Every failure of the Caldrix probe names the box K586 and caches that.
TEST_F(Appliance, CaldrixFailureDefaultsToK586) {
    struct Case {
        char const* what;
        bool noFtry;
        int failRead;
        char const* error;
    };
    // failRead makes that numbered read fail. A missing factory logs "Unknown Type". Every case
    // still caches K586 with board P1.
    Case const cases[] = {
        {"first read fails", false, 1, "TKV SEEPROM read failure"},
        {"second read fails", false, 2, "TKV SEEPROM read failure"},
        // Last: the key stays dropped.
        {"no factory", true, 0, "Unknown Type"},
    };
    for (Case const& c : cases) {
        HalTest::FixtureRoot fixture;
        HalTest::LogLines lines;
        seeprom().put(440, "K651");
        seeprom().failRead = c.failRead;
        // Reset so that failRead counts from this round's first read.
        seeprom().reads = 0;
        if (c.noFtry) {
            BoardTest::dropFtry("CaldrixHost");
        }
        EXPECT_EQ("K586", dtctPfm<CaldrixPfmId>()) << c.what;
        EXPECT_TRUE(
            lines.has(Hal::LOG_LVL_ERR,
                      std::string("Caldrix: platform detect failed: (default to K586) ") + c.error + "\n"))
            << c.what;
        EXPECT_EQ("type=K586\nboard=P1\n", HalTest::readFile(fixture.file("/BOARD"))) << c.what;
        EXPECT_EQ(0, seeprom().live) << c.what;
    }
}

// With no identifier put, the probe still caches an empty type with board P2 from "REV 2", then
// throws NotInitialized.
TEST_F(Appliance, CaldrixEmptyIdentifierIsCachedButFails) {
    seeprom().put(288, "REV 2");
    EXPECT_THROW(dtctPfm<CaldrixPfmId>(), NotInitialized);
    EXPECT_EQ("type=\nboard=P2\n", board());
    EXPECT_TRUE(logged(Hal::LOG_LVL_ERR, "Platform detection failed: Hal Services Not Initialized"));
}

TEST_F(Appliance, PendraxReadFailures) {
    seeprom().put(440, "R728");
    seeprom().put(288, "REV P3");

    // A failing first read throws and writes no /BOARD. A failing second read still yields R728
    // but also leaves no /BOARD.
    seeprom().failRead = 1;
    EXPECT_THROW(dtctPfm<PendraxPfmId>(), NotInitialized);
    EXPECT_TRUE(logged(Hal::LOG_LVL_ERR, "PfmDtctHlprs: board detect failed: TKV SEEPROM read failure"));
    EXPECT_TRUE(logged(Hal::LOG_LVL_ERR, "Platform detection failed: Hal Services Not Initialized"));
    EXPECT_FALSE(boardExists());
    EXPECT_EQ(0, seeprom().live);

    seeprom().reads = 0;
    seeprom().failRead = 2;
    EXPECT_EQ("R728", dtctPfm<PendraxPfmId>());
    EXPECT_FALSE(boardExists());
    EXPECT_EQ(0, seeprom().live);
}

// The first call probes and caches. The second is served from /BOARD, so storesMade stays at 1.
TEST_F(Appliance, PendraxProbesAndCaches) {
    seeprom().put(440, "R651");
    seeprom().put(288, "REV P3");
    EXPECT_EQ("R651", dtctPfm<PendraxPfmId>());
    EXPECT_EQ("type=R651\nboard=P3\n", board());
    // The next start takes it from the cache.
    EXPECT_EQ("R651", dtctPfm<PendraxPfmId>());
    EXPECT_EQ(1, seeprom().storesMade);
    EXPECT_TRUE(logged(Hal::LOG_LVL_INFO, "Pendrax: pfm detected from /BOARD: R651"));
}

// The Galmuth cache belongs to the installation: read, never written.
TEST_F(Appliance, GalmuthTakesTheCacheOnly) {
    struct Case {
        char const* cache;  // null: no /BOARD
        char const* id;     // null: NotInitialized
    };
    // Key order in the cache does not matter. An unknown type, a missing type, an empty board, or
    // another line's type K651 all throw. The file is never altered or created.
    Case const cases[] = {
        {"type=R549 board=P1", "R549"},
        {"board=P1\ntype=R385\n", "R385"},
        {nullptr, nullptr},
        {"type=R999 board=P1", nullptr},
        {"board=P1", nullptr},
        {"type=R549 board=", nullptr},
        {"type=K651 board=P1", nullptr},
    };
    for (Case const& c : cases) {
        HalTest::FixtureRoot fixture;
        if (c.cache != nullptr) {
            fixture.write("/BOARD", c.cache);
        }
        std::string what = c.cache != nullptr ? c.cache : "no cache";
        if (c.id != nullptr) {
            EXPECT_EQ(c.id, dtctPfm<GalmuthPfmId>()) << what;
        } else {
            EXPECT_THROW(dtctPfm<GalmuthPfmId>(), NotInitialized) << what;
        }
        if (c.cache != nullptr) {
            EXPECT_EQ(c.cache, HalTest::readFile(fixture.file("/BOARD"))) << what;
        } else {
            EXPECT_FALSE(std::ifstream(fixture.file("/BOARD")).is_open()) << what;
        }
    }
    EXPECT_EQ(0, seeprom().storesMade);
}

TEST_F(Appliance, RegistryRunsTheLinesDetector) {
    // The registry is reset before and after, so no state leaks between tests. The C calls must
    // report the same identifier R363 and system type 0x66.
    HalSvcs::resetForTest();
    root.write("/PLATFORM", "platform=Pendrax host=h family=0");
    writeBoard("type=R363 board=P1");
    EXPECT_EQ("R363", HalSvcs::readSystemId(true));
    EXPECT_STREQ("R363", pfmGetSysId());
    EXPECT_EQ(0x66u, pfmGetSysType());
    HalSvcs::resetForTest();
}

}  // namespace
