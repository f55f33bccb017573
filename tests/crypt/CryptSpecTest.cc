/*
 * Checks the chip table and ZoneInfo's decoding of the two per-zone register bytes. The table test
 * requires unique names and unique 8-byte ids, at most 16 zones and a non-zero zone size. It also
 * requires findChip to return each row itself when given that row's id.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dev/crypt/CryptSpec.h"

namespace {

typedef Hal::CryptSpec S;

TEST(ChipTbl, NamesAndIdentificationsAreUniqueAndGeometriesSane) {
    std::set<std::string> names, ids;
    for (const Hal::ChipTblRow& row : Hal::ChipTbl) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_TRUE(ids.insert(std::string(row.id, row.id + 8)).second);
        EXPECT_LE(row.numZones, 16);
        EXPECT_GT(row.zonePages * row.pageSize, 0);
        EXPECT_EQ(&row, Hal::findChip(row.id));
    }
}

// Each access and password pair must give zone 7 and the listed flags and sets. Flags start at
// 0x1FF, so a case passes only if setZoneInfo replaces them rather than adding bits.
TEST(ZoneInfo, AccessAndPasswordRegistersGiveFlagsAndSets) {
    const int kRestricted = S::ZONE_ENCRYPTED | S::ZONE_WR_LOCKED | S::ZONE_MOD_FORBDN | S::ZONE_PROG_0_ONLY;
    struct Case {
        uint8_t access, password;
        int flags, ak, pok, pw;
    } cases[] = {
        {0xFF, 0xFF, S::ZONE_FREE, 3, 3, 7},
        {0x80, 0x00, S::ZONE_FREE | S::ZONE_WR_PWD | S::ZONE_RD_PWD | kRestricted, 0, 0, 0},
        {0x40, 0xD5, S::ZONE_FREE | S::ZONE_WR_PWD | S::ZONE_RD_PWD | kRestricted, 3, 1, 5},
        // Both password-mode bits 0: the write password alone.
        {0x3F, 0x28, S::ZONE_FREE | S::ZONE_WR_PWD, 0, 2, 0},
        {0xDF, 0x41, S::ZONE_FREE | S::ZONE_WR_AUTH | S::ZONE_RD_AUTH, 1, 0, 1},
        {0xEF, 0x80, S::ZONE_FREE | S::ZONE_WR_AUTH, 2, 0, 0},
        {0xCF, 0x00, S::ZONE_FREE, 0, 0, 0},
        {0xF7, 0x08, S::ZONE_FREE | S::ZONE_ENCRYPTED, 0, 0, 0},
        {0xFE, 0x00, S::ZONE_FREE | S::ZONE_PROG_0_ONLY, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.access) + " " + std::to_string(c.password));
        Hal::ZoneInfo zi;
        zi.flags = 0x1FF;
        zi.setZoneInfo(7, c.access, c.password);
        EXPECT_EQ(7, zi.zone);
        EXPECT_EQ(c.flags, zi.flags);
        EXPECT_EQ(c.ak, zi.ak);
        EXPECT_EQ(c.pok, zi.pok);
        EXPECT_EQ(c.pw, zi.pw);
    }
}

}  // namespace
