/*
 * Checks the CPLD-based blade detectors Q612PfmId, Q916PfmId and Q852PfmId against the fixture's
 * simulated chassis. Each test shapes the CPLD answer, the mezzanine record, the loader and the
 * /BOARD cache. It then runs pfmDtctBoard on a detector or dtctPfm<T>() end to end. It compares
 * the identifier, the /BOARD text, the log lines, the PIC command frames and the bladeFtry()
 * counters. Removing /BOARD or resetting bladeFtry() inside loops keeps one case's cache or counts
 * out of the next.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BladeDtctFixture.h"
#include "Eventually.h"
#include "core/NotInitialized.h"
#include "pfm/Q612PfmId.h"
#include "pfm/Zembal2PfmId.h"

namespace {

using namespace BladeDtctTest;
typedef BladeFtryState::Loader Loader;

class CpldDetectors : public Fixture {};

// The code is the revision byte shifted right: by 4 under PLD version 0x12, by 5 under 0x10 and
// 0x11. For example, 0xA0 with version 0x12 gives 10, which maps to Pu3 like code 2. 0xE0 with
// version 0x10 gives 7, which is unrecognized. Codes 4, 7 and 15 log the code in hex and keep the
// board.
TEST_F(CpldDetectors, BoardProbeReadsVersionThenRevisionUnderOneLock) {
    struct Case {
        uint8_t pld;
        uint8_t rev;
        uint16_t code;
        const char* board;  // "" : unchanged
        const char* line;
    } const cases[] = {
        {0x11, 0x20, 1, "Ru2", "detected proto-2 board"},  // shift by 5
        {0x12, 0x20, 2, "Pu3", "detected proto-3 board"},  // shift by 4
        {0x11, 0x00, 0, "Za1", "detected proto-1 board"},  {0x12, 0x30, 3, "Pu4", "detected proto-4 board"},
        {0x12, 0xA0, 10, "Pu3", "detected proto-3 board"}, {0x12, 0x40, 4, "", "unrecognized board rev 0x4"},
        {0x10, 0xE0, 7, "", "unrecognized board rev 0x7"}, {0x12, 0xF0, 15, "", "unrecognized board rev 0xf"},
    };
    struct Detector {
        const char* family;
        std::function<std::unique_ptr<PfmDtctHlprs>()> make;
    } const detectors[] = {
        {"Q612", [] { return std::unique_ptr<PfmDtctHlprs>(new Q612PfmId(true, true, true, false)); }},
        {"Zembal2", [] { return std::unique_ptr<PfmDtctHlprs>(new Q916PfmId(true, true, true, false)); }},
    };
    for (const Detector& d : detectors) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d.family) + " code " + std::to_string(c.code));
            log.clear();
            sim->ownPic().clearCommands();
            setCpld(c.pld, c.rev);
            std::unique_ptr<PfmDtctHlprs> det = d.make();
            // Seeded with "old" so an unrecognized code is seen to leave the board untouched.
            det->board = "old";
            det->pfmDtctBoard();
            EXPECT_EQ(c.code, det->boardRev);
            EXPECT_EQ(*c.board != 0 ? c.board : "old", det->board);
            std::string p = std::string(d.family) + ": ";
            std::vector<std::string> expected;
            if (std::string(d.family) == "Zembal2") {
                expected.push_back("Zembal2: reading Cpld");
            }
            std::ostringstream pld, rev;
            pld << p << "cpld read pld version = 0x" << std::hex << unsigned(c.pld);
            rev << p << "cpld read board rev = 0x" << std::hex << unsigned(c.rev);
            expected.insert(expected.end(), {pld.str(), rev.str(), p + c.line});
            EXPECT_EQ(expected, log.with(Hal::LOG_LVL_INFO));

            // Exactly two frames go out: 0x41 for the PLD version, then 0x40 for the revision. Bit
            // 7 of byte 1 is masked off, the low nibble of byte 5 is 8, and eight zero bytes
            // follow from byte 6.
            std::vector<Bytes> sent = picCommands();
            ASSERT_EQ(2u, sent.size());
            for (std::size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(i == 0 ? 0x41 : 0x40, sent[i][1] & 0x7f);
                EXPECT_EQ(8, sent[i][5] & 0x0f);
                EXPECT_EQ(Bytes(8, 0), Bytes(sent[i].begin() + 6, sent[i].end()));
            }
        }
    }
}

TEST_F(CpldDetectors, FailedCommandReleasesTheDeviceLock) {
    setCpld(0x11, 0x20);
    for (int failing = 0; failing < 2; ++failing) {
        SCOPED_TRACE(failing == 0 ? "version read fails" : "revision read fails");
        // The first pass fails the version read through the PIC; the second has the daemon answer
        // command 0x40 with a fault status.
        if (failing == 0) {
            sim->ownPic().failNext(1, 3);
        } else {
            HalSim::SimCanFaults f;
            f.statusFor[0x40] = 5;
            can.setFaults(f);
        }
        Q612PfmId det(true, true, true, false);
        EXPECT_THROW(det.pfmDtctBoard(), Hal::DevErr);
        // Another thread can take the device now.
        auto other = std::async(std::launch::async, [&] {
            bus1->lock();
            bus1->unlock();
        });
        // A lock left held would keep the other thread from finishing, so the wait would time out
        // and fail.
        ASSERT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(10)));
    }
}

// With type 3, the identifier is "Q612ch" plus the mezzanine revision plus the board. Version 8
// gives Q612ch8Ru2 but mezz=WEMBRIL6. Version 1, or type 2, gives plain WEMBRIL and no digit, as
// in Q612chZa1.
TEST_F(CpldDetectors, Q612MezzanineProbe) {
    struct Case {
        const char* name;
        uint8_t rev;  // with PLD version 0x11
        uint16_t type;
        uint16_t version;
        const char* mezz;
        const char* id;
        const char* line;  // an info line, or null
    } const cases[] = {
        {"Wembril 4 on Za1", 0x00, 3, 4, "WEMBRIL4", "Q612ch4Za1", nullptr},
        {"version 1", 0x00, 3, 1, "WEMBRIL", "Q612chZa1", nullptr},
        {"version 8 on Ru2", 0x20, 3, 8, "WEMBRIL6", "Q612ch8Ru2", nullptr},
        {"version 5 on Ru2", 0x20, 3, 5, "WEMBRIL5", "Q612ch5Ru2", nullptr},
        {"type 2", 0x00, 2, 4, "WEMBRIL", "Q612chZa1", "Q612: unrecognized mezzanine board type 0x2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Removed so each case probes the hardware instead of reading the last case's cache.
        std::filesystem::remove(root.file("/BOARD"));
        setCpld(0x11, c.rev);
        bladeFtry().mezzType = c.type;
        bladeFtry().mezzVersion = c.version;
        EXPECT_EQ(c.id, dtctPfm<Q612PfmId>());
        std::ostringstream type;
        type << "Q612: seeprom: board type: 0x" << std::hex << c.type;
        EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, type.str() + "\n"));
        if (c.line != nullptr) {
            EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, std::string(c.line) + "\n"));
        }
        // The probe writes mezz before board, and the board follows the revision byte: 0x00 is
        // Za1, 0x20 is Ru2.
        EXPECT_EQ(std::string("mezz=") + c.mezz + "\nboard=" + (c.rev == 0 ? "Za1" : "Ru2") + "\n", board());
        EXPECT_EQ(0, bladeFtry().live);
    }
}

// Here the probe yields Q916c1Ru2 and mezz=FALDUN whatever type the store reports. Only an unknown
// type adds an info line, and the type is logged at debug level.
TEST_F(CpldDetectors, Zembal2MezzanineProbe) {
    struct Case {
        uint16_t type;
        const char* line;
    } const cases[] = {{3, nullptr}, {4, nullptr}, {7, "Zembal2: unrecognized mezzanine board type 0x7"}};
    setCpld(0x11, 0x20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        log.clear();
        std::filesystem::remove(root.file("/BOARD"));
        bladeFtry().mezzType = c.type;
        bladeFtry().mezzVersion = 9;
        EXPECT_EQ("Q916c1Ru2", dtctPfm<Q916PfmId>());
        // std::to_string matches the expected hex only because every type here is below 10.
        EXPECT_TRUE(
            log.has(Hal::LOG_LVL_DEBUG, "Zembal2: seeprom: board type: 0x" + std::to_string(c.type) + "\n"));
        // Passes for cases without a line; for the others the line must be logged.
        EXPECT_EQ(c.line != nullptr, c.line != nullptr && log.has(Hal::LOG_LVL_INFO, c.line));
        EXPECT_EQ("mezz=FALDUN\nboard=Ru2\n", board());
    }
    EXPECT_EQ("Q852c1Ru2", dtctPfm<Q852PfmId>());
    EXPECT_EQ(0, bladeFtry().live);
}

// The CPLD says Za1, yet a cached Ru2 or Za1 board is taken without a mezzanine read, and
// mezz=NONE gives bare Q612. An unknown mezzanine or a refused board costs one read and a rewrite
// with the default WEMBRIL4 record.
TEST_F(CpldDetectors, Q612Cache) {
    struct Case {
        const char* name;
        const char* cache;
        const char* id;
        int mezzReads;
        const char* line;
        const char* rewritten;  // null: the cache stays as it was
    } const cases[] = {
        {"accepted", "board=Ru2\nmezz=WEMBRIL5\n", "Q612ch5Ru2", 0, "Q612: pfm detected from /BOARD ok",
         nullptr},
        {"no mezzanine", "board=Ru2\nmezz=NONE\n", "Q612", 0, "Q612: pfm detected from /BOARD ok", nullptr},
        {"plain Wembril", "mezz=WEMBRIL\nboard=Za1\n", "Q612chZa1", 0, "Q612: pfm detected from /BOARD ok",
         nullptr},
        // The cached board stays for the probe that follows.
        {"unknown mezzanine", "board=Ru2\nmezz=FOO\n", "Q612ch4Ru2", 1,
         "Q612: unknown mezz type in /MEZZ file: FOO", "mezz=WEMBRIL4\nboard=Ru2\n"},
        {"board not accepted", "board=Pu3\nmezz=WEMBRIL5\n", "Q612ch4Za1", 1, nullptr,
         "mezz=WEMBRIL4\nboard=Za1\n"},
    };
    setCpld(0x11, 0x00);  // Za1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        bladeFtry() = BladeFtryState();
        writeBoard(c.cache);
        EXPECT_EQ(c.id, dtctPfm<Q612PfmId>());
        EXPECT_EQ(c.mezzReads, bladeFtry().mezzReads);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, std::string(c.line) + "\n"));
        }
        // Key order in the cache does not affect acceptance, and an accepted cache is left exactly
        // as written.
        EXPECT_EQ(c.rewritten != nullptr ? c.rewritten : c.cache, board());
    }
}

TEST_F(CpldDetectors, Q612CachedBoardWithoutMezzanineLooksUpItsFactory) {
    setCpld(0x11, 0x00);
    writeBoard("board=P3\n");
    EXPECT_THROW(dtctPfm<Q612PfmId>(), NotInitialized);
    // The probe asked for "Q612ch4P3Host", which no factory serves.
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "PfmDtctHlprs: board detect failed: Unknown Type\n"));
    // No factory was made, so detection failed at lookup, and the cache is not rewritten.
    EXPECT_EQ(0, bladeFtry().ftriesMade);
    EXPECT_EQ("board=P3\n", board());
}

// Zembal2 takes mezz=NONE as bare Q916, while an unknown mezzanine name falls back to Q916c1Ru2
// and is logged.
TEST_F(CpldDetectors, Zembal2Cache) {
    setCpld(0x11, 0x20);
    writeBoard("board=Ru2\nmezz=NONE\n");
    EXPECT_EQ("Q916", dtctPfm<Q916PfmId>());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "Zembal2: pfm detected from /BOARD ok\n"));

    log.clear();
    writeBoard("board=Ru2\nmezz=BAR\n");
    EXPECT_EQ("Q916c1Ru2", dtctPfm<Q916PfmId>());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "Zembal2: unknown mezz type in /BOARD file: BAR\n"));

    // Only "Ru2" is taken from the cache; the refusal is silent.
    log.clear();
    writeBoard("board=Za1\nmezz=FALDUN\n");
    EXPECT_EQ("Q916c1Ru2", dtctPfm<Q916PfmId>());
    EXPECT_TRUE(log.with(Hal::LOG_LVL_INFO, "Zembal2: pfm").empty());
    EXPECT_TRUE(log.with(Hal::LOG_LVL_INFO, "Zembal2: unknown").empty());
    EXPECT_EQ("mezz=FALDUN\nboard=Ru2\n", board());
    EXPECT_EQ(0, bladeFtry().live);
}

TEST_F(CpldDetectors, Q916SilentPicEndsDetectionInTheNullLoader) {
    // A PIC that never answers fails the first read. Recovery then runs the null loader's
    // update_fw, whose failure ends detection with NotInitialized and two error lines.
    sim->ownPic().setMute(true);
    EXPECT_THROW(dtctPfm<Q916PfmId>(), NotInitialized);
    std::vector<std::string> errors = log.with(Hal::LOG_LVL_ERR);
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ(0u, errors[0].find("PfmDtctHlprs: board detect failed: attempting recovery. "));
    EXPECT_EQ("Platform detection failed: virtual bool Hal::NullLoaderSvc::update_fw(bool&)", errors[1]);
    EXPECT_EQ(1, bladeFtry().loadersMade);
    EXPECT_EQ(0, bladeFtry().live);
    // No retry: one command went out.
    ASSERT_TRUE(HalTest::eventually([&] { return can.received(HalSim::SimCanDaemon::kCanCmd).size() >= 1; }));
    EXPECT_EQ(1u, can.received(HalSim::SimCanDaemon::kCanCmd).size());
    EXPECT_FALSE(boardExists());
}

// One failed version read triggers one loader run and one retry. Whether the update reports
// success or failure, the retry succeeds, giving frames 0x41, 0x41, 0x40 and id Q612ch4Za1.
TEST_F(CpldDetectors, Q612RecoveryThenOneRetry) {
    struct Case {
        Loader loader;
        const char* line;
    } const cases[] = {{Loader::True, "Q612: firmware update ok"},
                       {Loader::False, "Q612: firmware recovery failed."}};
    setCpld(0x11, 0x00);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.clear();
        std::filesystem::remove(root.file("/BOARD"));
        bladeFtry() = BladeFtryState();
        bladeFtry().loader = c.loader;
        sim->ownPic().clearCommands();
        sim->ownPic().failNext(1, 2);
        EXPECT_EQ("Q612ch4Za1", dtctPfm<Q612PfmId>());
        EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, std::string(c.line) + "\n"));
        EXPECT_EQ(1, bladeFtry().updates);
        Bytes codes;
        for (const Bytes& f : picCommands()) {
            codes.push_back(f[1] & 0x7f);
        }
        EXPECT_EQ((Bytes{0x41, 0x41, 0x40}), codes);
        EXPECT_EQ(0, bladeFtry().live);
    }
}

TEST_F(CpldDetectors, FailedRetryAndThrowingLoader) {
    setCpld(0x11, 0x00);
    // The retry fails too: no identifier, nothing cached.
    sim->ownPic().failNext(2, 2);
    EXPECT_THROW(dtctPfm<Q612PfmId>(), NotInitialized);
    EXPECT_FALSE(boardExists());

    log.clear();
    // This time the loader throws, and its message reaches the error log unchanged.
    bladeFtry().loader = Loader::Throw;
    sim->ownPic().failNext(1, 2);
    EXPECT_THROW(dtctPfm<Q612PfmId>(), NotInitialized);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "Platform detection failed: firmware update broke off\n"));
    EXPECT_EQ(0, bladeFtry().live);
}

// A throwing store ends detection before anything is cached, and the exception text is put in the
// error line.
TEST_F(CpldDetectors, MezzanineReadErrorEndsDetection) {
    setCpld(0x11, 0x00);
    bladeFtry().mezzThrows = true;
    EXPECT_THROW(dtctPfm<Q612PfmId>(), NotInitialized);
    EXPECT_TRUE(
        log.has(Hal::LOG_LVL_ERR, "PfmDtctHlprs: board detect failed: mezzanine SEEPROM unreadable\n"));
    EXPECT_EQ(0, bladeFtry().live);
    EXPECT_FALSE(boardExists());
}

}  // namespace
