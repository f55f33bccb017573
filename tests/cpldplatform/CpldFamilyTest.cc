/*
 * Checks every CPLD family record against the status-bit helpers, with no board involved. The
 * first test builds each family's bit table with fillStatusBits and compares it with the row sets
 * listed, the block size, the clear mask and the log sources. The second test drives
 * walkStatusBits and clearImage on small hand-made inputs. kWrittenAsRead and kRowCounts hold the
 * per-family exceptions and table sizes that the walk expects.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/LogCallback.h"
#include "core/LogOstream.h"
#include "svc/platform/CpldStatusBits.h"

namespace {

using namespace Hal;

// Registers whose rows are logged although the clear writes them back as
// read.
const std::set<std::pair<std::string, size_t>> kWrittenAsRead = {{"R651PlatformSvc", 10}};

// These are the expected table sizes by class name. at() throws for a family missing here, so each
// new family needs an entry.
const std::map<std::string, size_t> kRowCounts = {
    {"M637PlatformSvc", 24}, {"CaldrixPlatformSvc", 22}, {"PendraxPlatformSvc", 24}, {"R651PlatformSvc", 49}};

// One walk over every family's record: tables inside the block read, clear
// masks exactly the table's bits, texts and sources as the log needs them.
TEST(CpldFamilies, TablesMasksAndBlocksAgree) {
    std::set<std::string> names;
    for (size_t i = 0; i < kCpldFamilyCount; ++i) {
        CpldFamily const& f = *kCpldFamilies[i];
        SCOPED_TRACE(f.className);
        EXPECT_TRUE(names.insert(f.className).second);
        EXPECT_EQ(std::string("platform/") + f.className, f.source);
        // These are ASSERTs rather than EXPECTs because the loops below index clearMask over its
        // full size and size tableBits from it.
        ASSERT_LE(f.clearSize, f.blockSize);
        ASSERT_LE(f.blockSize, sizeof f.clearMask);

        CpldStatusBits bits;
        fillStatusBits(f, bits);
        size_t listed = 0;
        for (CpldStatusRows const* set : f.rowSets) {
            listed += set != nullptr ? set->count : 0;
        }
        // A bit named in two sets is counted twice in the sum, but the failure message treats it
        // as one table entry, so the totals differ. For example, sets of 10 and 14 rows sharing
        // one bit give 24 against 23.
        EXPECT_EQ(listed, bits.size()) << "a bit listed twice";
        EXPECT_EQ(kRowCounts.at(f.className), bits.size());

        uint8_t tableBits[sizeof f.clearMask] = {};
        for (auto const& b : bits) {
            // Bit numbers run flat over the block: bit b is register b/8 at position b%8. For
            // example, bit 17 is register 2, bit 1.
            size_t reg = b.first / 8u;
            EXPECT_LT(reg, f.blockSize) << "bit " << int(b.first);
            // A zero qualMask means the row has no qualifier, so qualReg only has to lie inside
            // the block when a mask is set.
            EXPECT_TRUE(b.second.qualMask == 0 || b.second.qualReg < f.blockSize) << "bit " << int(b.first);
            EXPECT_TRUE(b.second.level == LOG_LVL_NOTICE || b.second.level == LOG_LVL_WARNING);
            EXPECT_FALSE(b.second.text.empty());
            for (char ch : b.second.text) {
                EXPECT_TRUE(std::isprint(static_cast<unsigned char>(ch))) << b.second.text;
            }
            // This guard stops a bit whose register was already reported out of range from writing
            // past tableBits.
            if (reg < sizeof tableBits) {
                tableBits[reg] = uint8_t(tableBits[reg] | (1u << (b.first % 8)));
            }
        }
        // Each register falls into one of three cases. Beyond clearSize the mask must be 0 because
        // the image has no byte there. A written-as-read register has a zero mask but still has
        // logged rows. Every other register's mask must equal exactly the bits its table rows log.
        for (size_t r = 0; r < sizeof f.clearMask; ++r) {
            if (r >= f.clearSize) {
                EXPECT_EQ(0, f.clearMask[r]) << "register " << r << " lies outside the image";
            } else if (kWrittenAsRead.count({f.className, r}) != 0) {
                EXPECT_EQ(0, f.clearMask[r]) << r;
                EXPECT_NE(0, tableBits[r]) << r;
            } else {
                EXPECT_EQ(tableBits[r], f.clearMask[r]) << "register " << r;
            }
        }
        EXPECT_TRUE(f.readErr != nullptr && f.writeErr != nullptr && f.versionErr != nullptr);
        EXPECT_EQ(0u, std::string(f.versionSrc).find("platform/"));
    }
    EXPECT_EQ(4u, names.size());
}

TEST(CpldFamilies, WalkLeavesOutWhatTheBlockDoesNotHold) {
    struct Out : LogCallback {
        std::string text;
        void log(LogLevel, std::string const& t, char const*, unsigned int, bool) override { text += t; }
    } out;
    CpldStatusBits bits = {{8, {LOG_LVL_NOTICE, "a", 0, 0}},
                           {17, {LOG_LVL_NOTICE, "b", 5, 0x01}},
                           {40, {LOG_LVL_NOTICE, "c", 0, 0}}};
    LogOstream os(&out);
    // Bit 8 is register 1, bit 0, which is set and unqualified, so "a" prints. Bit 17's qualifier
    // sits in register 5 and bit 40 is register 5 itself, both beyond the three bytes read, so
    // neither prints.
    walkStatusBits(bits, {0x00, 0x01, 0x02}, os);  // b's qualifier and c's register are not held
    EXPECT_EQ("a\n", out.text);
    out.text.clear();
    // With six registers, bit 17 is set (register 2 = 0x02) and its qualifier 0x01 matches
    // register 5. Bit 40 is register 5, bit 0. With the trailing 1, bit 8's row is not printed
    // even though register 1 still holds 0x01.
    walkStatusBits(bits, {0x00, 0x01, 0x02, 0, 0, 0x01}, os, 1);
    EXPECT_EQ("b\nc\n", out.text);

    // The image is never longer than what was read.
    EXPECT_EQ(std::vector<uint8_t>(), clearImage(kPendraxCpld, {}));
    // Reading all zeros gives an image equal to the first three Pendrax masks, cut to the three
    // bytes read.
    EXPECT_EQ(std::vector<uint8_t>({0x00, 0xC7, 0x0F}), clearImage(kPendraxCpld, {0x00, 0x00, 0x00}));
}

}  // namespace
