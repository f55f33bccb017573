/*
 * Runs the Q665 platform detector against a simulated LOP daemon and checks what it decides, logs
 * and leaves in /BOARD. The fixture gives every test a readable base MAC from the chassis node.
 * Each test then sets the mezzanine PCA answer, or an error result, and runs the detector either
 * directly through Q665PfmId or through dtctPfm. The PCA text picks a prototype board. An
 * unprogrammed base MAC or a refused PCA read falls back to plain Q665. A LOP device error goes
 * through the framework's recovery, where one firmware update runs before a second attempt. A
 * /BOARD file that already exists is taken as it is.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "BladeDtctFixture.h"
#include "core/NotInitialized.h"
#include "pfm/Q665PfmId.h"

namespace {

using namespace BladeDtctTest;

// Base MAC object on the chassis node; the detector reads it before the PCA, so a failure here
// leaves the PCA object unasked.
const uint16_t kBaseMacObj = 113;
const uint8_t kChassisNode = 0x10;
// Mezzanine PCA object, read from the local node rather than the chassis node.
const uint16_t kMezzPcaObj = 45;
const uint8_t kLocalNode = 0xFF;
// LOP result the device reports as not programmed, with no retry.
const uint8_t kNotProgrammed = 0x13;

class Q665Detector : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // A good base MAC by default lets the PCA answer alone decide the board; the MAC tests
        // overwrite this answer.
        lop.setAnswer(kBaseMacObj, kChassisNode, 0, {0, 0, text("0011223344AA")});
    }
    // Both leading fields zero make a successful answer; a 1 in the first field is what the error
    // tests use to get a LOP device error.
    void setPca(std::string const& pca) { lop.setAnswer(kMezzPcaObj, kLocalNode, 0, {0, 0, text(pca)}); }
};

// PCA text is matched without regard to case, after a leading tab or carriage return, and with
// trailing text allowed: "pca-6718-54 rev b" gives proto-2, while a leading blank or a text one
// digit short gives the Q665 fallback with revision 0.
TEST_F(Q665Detector, MezzaninePcaNumber) {
    struct Case {
        const char* name;
        std::string pca;
        const char* id;
        const char* board;
        uint16_t boardRev;
        const char* line;
    } const cases[] = {
        {"proto-2, lower case with trailing text", "pca-6718-54 rev b", "Q665P2", "P2", 2,
         "Q665: detected proto-2 board"},
        {"proto-3 after a tab", "\tPCA-6718-84", "Q665", "P3", 3, "Q665: detected proto-3 board"},
        {"proto-3 after a carriage return", "\rPCA-6718-84 X", "Q665", "P3", 3,
         "Q665: detected proto-3 board"},
        {"shorter than the reference", "PCA-6718-5", "Q665", "Q665", 0, "Q665: assuming Q665 board"},
        {"a blank in front", " PCA-6718-54", "Q665", "Q665", 0, "Q665: assuming Q665 board"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Without removing /BOARD, each case would take the board cached by the case before it.
        std::filesystem::remove(root.file("/BOARD"));
        // A fresh device: it keeps what it read for good.
        ulvareth.reset(new Hal::UlvarethSeepromDev(*lopDev));
        install();
        setPca(c.pca);
        // The device must be fresh and installed before this point, or its kept PCA text from the
        // previous case would answer.
        Q665PfmId det(true, true, false, false);
        std::string id;
        EXPECT_TRUE(det.getPfmFullNameHlpr(id));
        EXPECT_EQ(c.id, id);
        EXPECT_EQ(c.board, det.board);
        EXPECT_EQ(c.boardRev, det.boardRev);
        // Exactly one notice line per detection, naming the board found or the fallback.
        EXPECT_EQ((std::vector<std::string>{c.line}), log.with(Hal::LOG_LVL_NOTICE));
        // The detected board, or Q665 for the fallback, is written back as a single board= line.
        EXPECT_EQ(std::string("board=") + c.board + "\n", board());
    }
}

TEST_F(Q665Detector, CacheIsTakenAsItIsAndNeverRewritten) {
    setPca("PCA-6718-54");
    // XYZ, which no PCA yields, shows the board field comes from /BOARD while the full name still
    // follows the PCA; the file content is left unchanged.
    writeBoard("board=XYZ\n");
    Q665PfmId det(true, true, false, false);
    std::string id;
    EXPECT_TRUE(det.getPfmFullNameHlpr(id));
    EXPECT_EQ("Q665P2", id);
    EXPECT_EQ("XYZ", det.board);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "Q665: pfm detected from /BOARD ok\n"));
    EXPECT_EQ("board=XYZ\n", board());
}

TEST_F(Q665Detector, BaseMacNotProgrammed) {
    // Not-programmed result with no data, replacing the fixture's readable MAC.
    lop.setAnswer(kBaseMacObj, kChassisNode, 0, {0, kNotProgrammed, {0}});
    setPca("PCA-6718-54");
    EXPECT_EQ("Q665", dtctPfm<Q665PfmId>());
    // The device's own retry lines aside, the detector logs one line, with
    // its location.
    std::vector<HalTest::LogLines::Line> errors;
    for (const auto& l : log.all()) {
        if (l.level == Hal::LOG_LVL_ERR && l.text.compare(0, 10, "Q665PfmId:") == 0) {
            errors.push_back(l);
        }
    }
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Q665PfmId::dtctBoard: Base MAC not programmed in chassis SEEPROM:\n", errors[0].text);
    EXPECT_NE(std::string::npos, errors[0].source.find("Q665PfmId"));
    EXPECT_FALSE(boardExists());
    // An unprogrammed base MAC ends detection before the mezzanine read, and nothing reaches
    // /BOARD.
    EXPECT_EQ(0u, lop.requests(kMezzPcaObj, kLocalNode));
}

TEST_F(Q665Detector, LopErrorOnBothProbesStillGivesQ665) {
    // A nonzero first field fails the transfer itself, so every attempt at the base MAC fails,
    // including the attempt after recovery.
    lop.setAnswer(kBaseMacObj, kChassisNode, 0, {1, 0, {}});
    setPca("PCA-6718-54");
    auto before = clock.fake().slept();
    EXPECT_EQ("Q665", dtctPfm<Q665PfmId>());
    std::vector<std::string> framework = log.with(Hal::LOG_LVL_ERR, "PfmDtctHlprs: board detect failed: ");
    // Two framework lines: one when recovery starts and one when the attempt after the firmware
    // update fails the same way.
    ASSERT_EQ(2u, framework.size());
    const std::string error =
        "UlvarethPlatform: unable to access SEEPROM Q665PfmId::dtctBoard: LOP device error: ";
    EXPECT_EQ(0u, framework[0].find("PfmDtctHlprs: board detect failed: attempting recovery. " + error));
    EXPECT_EQ(0u, framework[1].find("PfmDtctHlprs: board detect failed: " + error));
    // One update ran, and no blade factory object is left live afterwards.
    EXPECT_EQ(1, bladeFtry().updates);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "Q665: firmware update completed\n"));
    // The fallback name is still returned, but no /BOARD is written for a failed probe.
    EXPECT_EQ(0, bladeFtry().live);
    EXPECT_FALSE(boardExists());
    // The critical read's retries ran on the fake clock.
    EXPECT_LT(before, clock.fake().slept());
}

TEST_F(Q665Detector, ErrorCarriesTheLopTextAndEndsInALineFeed) {
    lop.setAnswer(kBaseMacObj, kChassisNode, 0, {1, 0, {}});
    Q665PfmId det(true, true, false, false);
    try {
        det.pfmDtctBoard();
        FAIL() << "no error";
    } catch (const UlvarethCritSeepromErr& e) {
        std::string what = e.what();
        EXPECT_EQ(
            0u,
            what.find("UlvarethPlatform: unable to access SEEPROM Q665PfmId::dtctBoard: LOP device error: "));
        // The thrown text carries the LOP cause and ends in a line feed, but has no " at "
        // location part.
        EXPECT_EQ('\n', what.back());
        EXPECT_EQ(std::string::npos, what.find(" at "));
    }
    EXPECT_EQ("Q665", det.pfmFullName);
    EXPECT_TRUE(det.board.empty());
}

TEST_F(Q665Detector, OtherDeviceErrorsAssumeQ665) {
    // The PCA object answers with a result the device refuses.
    setPca("PCA-6718-54");
    // Result 5 replaces the PCA answer; unlike a device error it does not throw, so detection logs
    // once and keeps the Q665 name with an empty board.
    lop.setAnswer(kMezzPcaObj, kLocalNode, 0, {0, 5, text("x")});
    Q665PfmId det(true, true, false, false);
    det.pfmDtctBoard();
    EXPECT_EQ("Q665", det.pfmFullName);
    EXPECT_TRUE(det.board.empty());
    std::vector<std::string> errors = log.with(Hal::LOG_LVL_ERR);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors[0].find("Q665PfmId::dtctBoard: HAL device error - assuming Q665 board: "));
}

TEST_F(Q665Detector, RecoveryOutcomes) {
    // A loader that reports failure: logged, the retry follows.
    lop.setAnswer(kBaseMacObj, kChassisNode, 0, {1, 0, {}});
    // The failed recovery is only logged; the second detection attempt still runs and falls back
    // to Q665.
    bladeFtry().loader = BladeFtryState::Loader::False;
    EXPECT_EQ("Q665", dtctPfm<Q665PfmId>());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "Q665: firmware recovery failed.\n"));

    // A loader that throws ends the detection.
    bladeFtry().loader = BladeFtryState::Loader::Throw;
    // A throwing loader ends detection with NotInitialized instead of the fallback, and leaves no
    // factory object live.
    EXPECT_THROW(dtctPfm<Q665PfmId>(), NotInitialized);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "Platform detection failed: firmware update broke off\n"));
    EXPECT_EQ(0, bladeFtry().live);
}

}  // namespace
