/*
 * Tests the library's logging paths and lookup tables. print_error and print_reason log one
 * level-3 line for a code inside their tables and nothing outside them. dbg_log hands every line
 * to an installed log function, or, with none installed, prints to standard output only levels at
 * or below lib_log_level. The FWM_FAULT macros prefix a routine name, and the lookup functions
 * return fallback text for values out of range. flag_set reports whether the no-upgrade marker
 * exists, whatever kind of file it is.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FwmFixture.h"
#include "fwm/fwm_lib.h"

namespace {

using HalTest::FwmFixture;
using HalTest::FwmLog;
using HalTest::StdoutCapture;

using FwmLogTest = FwmFixture;

// Results 0, 27, 252 and -1 and reasons 0 and 9 fall outside the tables and log nothing.
TEST_F(FwmLogTest, ResultAndReasonTextsOnlyInsideTheirTables) {
    struct Case {
        void (*print)(int);
        int value;
        char const* line;  // null: nothing logged
    };
    const Case cases[] = {
        {print_error, 26, "Command result: 26 (Sibling Slot Not Active)."},
        {print_error, 1, "Command result: 1 (Success)."},
        {print_error, 13, "Command result: 13 (See Fpga Reason Code)."},
        {print_error, 0, nullptr},
        {print_error, 27, nullptr},
        {print_error, 252, nullptr},
        {print_error, -1, nullptr},
        {print_reason, 8, "FPGA Configuration failed: 8 (Unable to Configure FPGA for Bitstream Read)."},
        {print_reason, 1, "FPGA Configuration failed: 1 (INIT_B signal is high - should be low)."},
        {print_reason, 9, nullptr},
        {print_reason, 0, nullptr},
    };
    for (Case const& c : cases) {
        log.clear();
        c.print(c.value);
        auto lines = log.all();
        if (c.line == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.value;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.value;
            EXPECT_EQ(lines[0].level, 3);
            EXPECT_EQ(lines[0].text, c.line);
        }
    }
}

// With no log function installed, each line printed to standard output ends in a newline, and
// lines above the threshold are dropped.
TEST_F(FwmLogTest, WithoutLogFunctionTheThresholdPicksWhatIsPrinted) {
    fwm_install_log(nullptr);
    {
        StdoutCapture out;
        lib_log_level = 5;
        dbg_log(6, "debug %d", 6);
        dbg_log(5, "info %d", 5);
        EXPECT_EQ(out.text(), "info 5\n");
    }
    {
        StdoutCapture out;
        lib_log_level = 3;
        for (FWM_LOG_T level = -1; level <= 6; ++level) {
            dbg_log(level, "L%d", level);
        }
        // Levels compare as unsigned numbers: -1 is above every threshold.
        EXPECT_EQ(out.text(), "L0\nL1\nL2\nL3\n");
    }
    // The fixture's log function was uninstalled, so it received none of these lines.
    EXPECT_TRUE(log.all().empty());
}

TEST_F(FwmLogTest, InstalledFunctionGetsEveryLevelWholeAndNoneRemovesIt) {
    // A 5000-character text arrives whole, and level 6 arrives even with threshold 0, so the
    // threshold applies only to the standard-output path.
    std::string const longText(5000, 'x');
    lib_log_level = 0;
    dbg_log(6, "%s|%d", longText.c_str(), 7);
    auto lines = log.all();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 6);
    EXPECT_EQ(lines[0].text, longText + "|7");

    // What an entry point given no log function does first.
    fwm_install_log(nullptr);
    EXPECT_EQ(lib_ext_log, nullptr);
    lib_log_level = 5;
    StdoutCapture out;
    dbg_log(5, "after");
    EXPECT_EQ(out.text(), "after\n");
    // The earlier line is still the only one the fixture's log holds.
    EXPECT_EQ(log.all().size(), 1u);

    fwm_install_log(FwmLog::fn());
    // Reinstalling the function restores delivery, and even an empty text arrives as one line.
    dbg_log(3, "%s", "");
    EXPECT_EQ(log.at(3), std::vector<std::string>{""});
}

TEST_F(FwmLogTest, FaultLinesNameTheRoutineAndLine) {
    // __LINE__ + 1 is the line of the FWM_FAULT call, and FWM_FAULT's prefix is the enclosing
    // function's name, here gtest's TestBody, followed by that line. FWM_FAULT_AS takes the
    // routine name as given.
    int const line = __LINE__ + 1;
    FWM_FAULT(3, "Unable to %s.", "go");
    FWM_FAULT_AS(2, "get_flash_ver_pp", "plain");
    auto lines = log.all();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "TestBody:" + std::to_string(line) + " - Unable to go.");
    EXPECT_EQ(lines[1].level, 2);
    EXPECT_EQ(lines[1].text.rfind("get_flash_ver_pp:", 0), 0u);
    EXPECT_NE(lines[1].text.find(" - plain"), std::string::npos);
}

// Every lookup returns a non-null string. Out-of-range values give "", except mode_to_str, which
// gives "none", and rp_to_str, which gives "LOP" for 0 and 255.
TEST(FwmTables, DisplayNamesAndDeviceKinds) {
    struct Name {
        const char* (*of)(int32_t);
        int32_t value;
        char const* text;
    };
    const Name names[] = {
        {fpga_to_str, 1, "QBRX"},
        {fpga_to_str, 4, "FPGA PIC"},
        {fpga_to_str, 7, "QBRXE2"},
        {fpga_to_str, 0, ""},
        {fpga_to_str, 8, ""},
        {fpga_to_str, -1, ""},
        {mode_to_str, 1, "loading"},
        {mode_to_str, 3, "active"},
        {mode_to_str, 4, "trial"},
        {mode_to_str, 0, "none"},
        {mode_to_str, 5, "none"},
        {pic_locale_to_str, 2, "second mezzanine"},
        {pic_locale_to_str, 9, "ANNUNCIATOR2 PIC"},
        {pic_locale_to_str, 10, ""},
        {pic_locale_to_str, 14, "P8 ANNUNCIATOR2 PIC"},
        {pic_locale_to_str, 15, ""},
        {pic_locale_to_str, -3, ""},
        {rp_to_str, 255, "LOP"},
        {rp_to_str, 0, "LOP"},
        {rp_to_str, 17, "ZRQ"},
        {arm_board_to_str, 0, ""},
        {arm_board_to_str, 1, "ARM_BOARD_CALDRIX"},
        {arm_board_to_str, 9, "ARM_BOARD_OSTRAVIN"},
        {arm_board_to_str, 10, ""},
        {arm_board_to_str, -1, ""},
    };
    for (Name const& n : names) {
        ASSERT_NE(n.of(n.value), nullptr) << n.value;
        EXPECT_STREQ(n.of(n.value), n.text) << n.value;
    }

    // Device kind of every locale, and one past either end.
    const int kinds[] = {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 0};
    for (int locale = 0; locale <= 15; ++locale) {
        EXPECT_EQ(get_device_type(locale), kinds[locale]) << locale;
    }
    EXPECT_EQ(get_device_type(-1), 0);
}

// Without the marker, flag_set returns 0 silently. A regular file or a directory at the marker
// path both return 1 with one level-5 line naming the skipped file type.
TEST_F(FwmLogTest, NoUpgradeMarkerOfAnyFileTypeSkipsTheCheck) {
    EXPECT_EQ(flag_set("FPGA"), 0);
    EXPECT_TRUE(log.all().empty());

    char const* const line =
        "/shared/fwmgr/noupgrade found. Skipping FPGA. Delete this file to enable fw check.";
    put(FWM_NOUPGRADE_PATH, "");
    EXPECT_EQ(flag_set("FPGA"), 1);
    EXPECT_EQ(log.at(5), std::vector<std::string>{line});

    std::filesystem::remove(root.file(FWM_NOUPGRADE_PATH));
    std::filesystem::create_directory(root.file(FWM_NOUPGRADE_PATH));
    log.clear();
    EXPECT_EQ(flag_set("FPGA"), 1);
    EXPECT_EQ(log.at(5), std::vector<std::string>{line});
}

}  // namespace
