/*
 * Tests the firmware manager's on-disk state under the fixture root. It covers which quarantine
 * list and which last-update record each FPGA kind and position maps to, and how quarantine_ver
 * prepends hex lines and trims the list. It also covers how read_last_update and write_last_update
 * store a version and slot pair, and how create_fwmgr_dir treats a missing, present or blocked
 * state directory. The TEST_F cases rely on FwmFixture for put, read, exists, root and the
 * captured log; the plain TEST only calls the path lookups.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "FwmFixture.h"
#include "fwm/fwm_internal.h"

namespace {

using HalTest::FwmFixture;

using FwmStateTest = FwmFixture;

// Maps a null path to "(none)" so a lookup that finds nothing compares equal to a table entry, and
// a null char* never builds a std::string.
std::string orNone(char const* p) {
    return p != nullptr ? p : "(none)";
}

TEST(FwmStatePaths, ListsAndRecordsByKindAndPosition) {
    // Indexed by kind 0 through 8. Kinds 4 and 5 share one list, and kinds 0 and 8 have none, so
    // both ends of the range must return null.
    const char* const lists[] = {"(none)",
                                 "/shared/fwmgr/qbrx_quarantine",
                                 "/shared/fwmgr/trq_quarantine",
                                 "/shared/fwmgr/trq24_quarantine",
                                 "/shared/fwmgr/loader_quarantine",
                                 "/shared/fwmgr/loader_quarantine",
                                 "/shared/fwmgr/qbrxe_quarantine",
                                 "/shared/fwmgr/qbrxe2_quarantine",
                                 "(none)"};
    for (FWM_FPGA_T kind = 0; kind <= 8; ++kind) {
        EXPECT_EQ(orNone(get_quarantine_path(kind)), lists[kind]) << kind;
    }

    struct Row {
        FWM_FPGA_T kind;
        PIC_LOCALE_T position;
        char const* record;
    };
    // Kinds 1 and 6 share a record at each position 1 to 3, and kind 2 has one record for
    // positions 0 and 3 alike. Pairs without a record, such as 7/2, 1/4 or 0/1, must return null.
    const Row rows[] = {
        {1, 1, "/shared/fwmgr/updating_mezz_qbrx"},  {6, 1, "/shared/fwmgr/updating_mezz_qbrx"},
        {1, 2, "/shared/fwmgr/updating_mezz2_qbrx"}, {6, 2, "/shared/fwmgr/updating_mezz2_qbrx"},
        {1, 3, "/shared/fwmgr/updating_main_qbrx"},  {6, 3, "/shared/fwmgr/updating_main_qbrx"},
        {2, 0, "/shared/fwmgr/updating_trq"},        {2, 3, "/shared/fwmgr/updating_trq"},
        {3, 7, "/shared/fwmgr/updating_trq24"},      {7, 1, "/shared/fwmgr/updating_mezz_qbrxe2"},
        {7, 3, "/shared/fwmgr/updating_qbrxe2"},     {7, 2, "(none)"},
        {1, 4, "(none)"},                            {4, 1, "(none)"},
        {5, 3, "(none)"},                            {0, 1, "(none)"},
    };
    for (Row const& r : rows) {
        EXPECT_EQ(orNone(get_update_path(r.kind, r.position)), r.record) << r.kind << "/" << r.position;
    }
}

TEST_F(FwmStateTest, QuarantineListGrowsOnTopAndKeeps25Lines) {
    char const* const list = "/shared/fwmgr/qbrx_quarantine";
    EXPECT_EQ(is_ver_quarantined(1, 0x1000002), 0);
    // Success returns 1 and writes the version as lowercase hex with no prefix, one per line.
    EXPECT_EQ(quarantine_ver(1, 0x1000002), 1);
    EXPECT_EQ(read(list), "1000002\n");
    EXPECT_EQ(is_ver_quarantined(1, 0x1000002), 1);
    // Each kind reads its own list, and kind 6 maps to qbrxe_quarantine, so the version is not
    // found there.
    EXPECT_EQ(is_ver_quarantined(6, 0x1000002), 0);

    // A listed version goes on top again.
    EXPECT_EQ(quarantine_ver(1, 0xA), 1);
    EXPECT_EQ(quarantine_ver(1, 0x1000002), 1);
    // Duplicates are not removed: the older 1000002 line stays below the new one, giving three
    // lines.
    EXPECT_EQ(read(list), "1000002\na\n1000002\n");

    std::string full;
    // Builds 25 lines, hex 1 through 19 (0x19 = 25), to fill the list exactly.
    for (int i = 1; i <= 25; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%x\n", i);
        full += line;
    }
    put(list, full);
    EXPECT_EQ(quarantine_ver(1, 0xABCDEF01), 1);
    // Prepending to a full list keeps 25 lines: the new one plus the first 24 old ones, so the cut
    // falls before "19\n".
    std::string expect = "abcdef01\n" + full.substr(0, full.find("19\n"));
    EXPECT_EQ(read(list), expect);
    // 0x18 is now the last kept line; 0x19 fell off the bottom.
    EXPECT_EQ(is_ver_quarantined(1, 0x18), 1);
    EXPECT_EQ(is_ver_quarantined(1, 0x19), 0);
    // The temporary file used while rewriting the list is gone after a successful write.
    EXPECT_FALSE(exists(FWM_TMP_QUARANTINE_PATH));

    // The loader list serves the FPGA PIC and the ARM loader.
    EXPECT_EQ(quarantine_ver(5, 0x102), 1);
    EXPECT_EQ(read("/shared/fwmgr/loader_quarantine"), "102\n");
    // Kind 4 reads the loader list that kind 5 wrote.
    EXPECT_EQ(is_ver_quarantined(4, 0x102), 1);

    // Kind 0 has no list, so both calls report 0, and neither logs anything.
    EXPECT_EQ(quarantine_ver(0, 0x1), 0);
    EXPECT_EQ(is_ver_quarantined(0, 0x1), 0);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(FwmStateTest, UnreadableOrUnwritableQuarantine) {
    char const* const list = "/shared/fwmgr/trq_quarantine";
    // Reading stops at the first text that is not a number.
    put(list, "5\nzz\n7\n");
    // Only 5 was read before "zz", so 7 counts as absent.
    EXPECT_EQ(is_ver_quarantined(2, 5), 1);
    EXPECT_EQ(is_ver_quarantined(2, 7), 0);
    EXPECT_EQ(quarantine_ver(2, 9), 1);
    // The rewrite keeps only the lines read before the bad text, so the 7 is lost.
    EXPECT_EQ(read(list), "9\n5\n");

    // A directory at the temporary path makes the rewrite fail with 0 and leaves the list
    // untouched.
    std::filesystem::create_directory(root.file(FWM_TMP_QUARANTINE_PATH));
    EXPECT_EQ(quarantine_ver(2, 0x11), 0);
    EXPECT_EQ(read(list), "9\n5\n");
    std::filesystem::remove(root.file(FWM_TMP_QUARANTINE_PATH));

    std::filesystem::remove_all(root.file(FWM_STATE_DIR));
    // With the state directory removed, quarantine_ver fails rather than recreating it.
    EXPECT_EQ(quarantine_ver(2, 0x11), 0);
}

TEST_F(FwmStateTest, LastUpdateRecord) {
    // The record holds the version in hex, a space and the slot, with no trailing newline.
    EXPECT_EQ(write_last_update(1, 1, 0x1000002, 2), 1);
    EXPECT_EQ(read("/shared/fwmgr/updating_mezz_qbrx"), "1000002 2");
    uint32_t slot = 99;
    // QBRXE at the same position reads the same record.
    EXPECT_EQ(read_last_update(6, 1, &slot), 0x1000002u);
    EXPECT_EQ(slot, 2u);

    // A record without its slot is malformed: the result is 0, the slot is reset to 0 and one
    // error is logged at level 3.
    put("/shared/fwmgr/updating_mezz_qbrx", "1000002");
    slot = 99;
    EXPECT_EQ(read_last_update(1, 1, &slot), 0u);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(log.at(3), std::vector<std::string>{"Error reading last update file: /shared/fwmgr/updating_mezz_qbrx"});

    log.clear();
    slot = 99;
    // A record file that does not exist yet also yields 0 and slot 0, but logs nothing.
    EXPECT_EQ(read_last_update(1, 3, &slot), 0u);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(read_last_update(7, 2, &slot), 0u);
    EXPECT_TRUE(log.all().empty());

    // No record file for the place: the update cannot be recorded.
    EXPECT_EQ(write_last_update(7, 2, 0x1000002, 1), 0);
    // Kind 2 writes to one record for positions 0 and 3, so it reads back at position 3.
    // 0xFFFFFFFF survives at full 32-bit width.
    EXPECT_EQ(write_last_update(2, 0, 0xFFFFFFFF, 1), 1);
    EXPECT_EQ(read_last_update(2, 3, &slot), 0xFFFFFFFFu);
    EXPECT_EQ(slot, 1u);

    std::filesystem::remove_all(root.file(FWM_STATE_DIR));
    // Without the state directory, write_last_update returns 0 rather than creating it.
    EXPECT_EQ(write_last_update(1, 1, 0x1000002, 2), 0);
}

TEST_F(FwmStateTest, StateDirectoryCreatedWhenMissing) {
    std::filesystem::remove_all(root.file(FWM_STATE_DIR));
    // Returns 1 both when it creates the directory and, below, when it already exists.
    EXPECT_EQ(create_fwmgr_dir(), 1);
    struct stat st;
    ASSERT_EQ(::stat(root.file(FWM_STATE_DIR).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(create_fwmgr_dir(), 1);

    std::filesystem::remove_all(root.file(FWM_STATE_DIR));
    put(FWM_STATE_DIR, "a file in its place");
    // A regular file at the directory's path makes it return 0.
    EXPECT_EQ(create_fwmgr_dir(), 0);
}

}  // namespace
