/*
 * Checks the static platform tables and the helpers that read them. Each table ends in a sentinel
 * row (a null id, a zero type, a null family), and the tests walk to that row, checking row
 * counts, duplicates and that every probe-bits type has a system-type row. The other tests trace
 * concrete identifiers through mapSysIdType, sysIdMatches and lookupProbeBits, and concrete texts
 * through readKeyValTokens and parseHex32.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/HalSvcsErr.h"
#include "pfm/KeyValTokens.h"
#include "pfm/PfmDtctTbl.h"
#include "pfm/ProbeBitsTbl.h"
#include "pfm/SysIdTypeTbl.h"

namespace {

TEST(PfmTables, SystemTypeTableIsConsistent) {
    std::set<std::string> patterns;
    std::map<uint32_t, int> types;
    int rows = 0;
    for (SysIdTypeEnt const* row = sysIdTypeTbl; row->id != nullptr; ++row) {
        ++rows;
        std::string id(row->id);
        EXPECT_TRUE(patterns.insert(id).second) << "duplicate pattern " << id;
        ++types[row->type];
        ASSERT_NE(nullptr, row->product) << id;
        EXPECT_FALSE(std::string(row->product).empty()) << id;
        // Only a trailing "*" is meaningful; one elsewhere would silently
        // shorten the prefix.
        auto star = id.find('*');
        EXPECT_TRUE(star == std::string::npos || star == id.size() - 1) << id;
        EXPECT_NE(0u, row->type) << id;
        // Rows 5 to 14 are the ones without a product name.
        bool na = rows >= 5 && rows <= 14;
        // rows is incremented before this check, so it counts from 1: the fifth to fourteenth rows
        // must say "N/A", and no other row may.
        EXPECT_EQ(na, std::string(row->product) == "N/A") << "row " << rows << " " << id;
    }
    EXPECT_EQ(103, rows);
    // Every type code must appear exactly once, except 0x50, which two rows share; the mapping
    // test maps both "K55" and "K55S2721" to 0x50.
    for (auto const& t : types) {
        EXPECT_EQ(t.first == 0x50 ? 2 : 1, t.second) << "type 0x" << std::hex << t.first;
    }
}

TEST(PfmTables, ProbeBitsTableIsConsistent) {
    std::set<uint32_t> known;
    for (SysIdTypeEnt const* row = sysIdTypeTbl; row->id != nullptr; ++row) {
        known.insert(row->type);
    }
    std::set<uint32_t> seen;
    int rows = 0;
    // This table ends at the first row of type 0, so a zero type could never be listed here; the
    // system-type test rejects zero types too.
    for (ProbeBitsEnt const* row = probeBitsTbl; row->type != 0; ++row) {
        ++rows;
        EXPECT_TRUE(seen.insert(row->type).second) << "duplicate type 0x" << std::hex << row->type;
        EXPECT_TRUE(known.count(row->type)) << "no system type 0x" << std::hex << row->type;
    }
    EXPECT_EQ(48, rows);
}

TEST(PfmTables, DetectionTableIsConsistent) {
    std::set<std::string> families;
    for (Hal::PfmDtctEnt const* row = Hal::pfmDtctTbl; row->family != nullptr; ++row) {
        EXPECT_TRUE(families.insert(row->family).second) << row->family;
        // Comparing pointers checks that the lookup hands back the table row itself, so each
        // family reaches its own row.
        EXPECT_EQ(row, Hal::findPfmDtct(row->family));
    }
    EXPECT_EQ(9u, families.size());
    // K55 is resolved from /PLATFORM itself, never by a board detector.
    EXPECT_EQ(nullptr, Hal::findPfmDtct("K55"));
    EXPECT_EQ(nullptr, Hal::findPfmDtct("q612"));
}

TEST(PfmTables, MapSysIdTypeFirstMatchWins) {
    struct {
        char const* id;
        uint32_t type;
    } const cases[] = {
        {"K88", 0x34},        {"K55", 0x50},    {"K55S2721", 0x50},    {"K55S", 0x50},
        {"Q612", 0x61},  // shorter than the prefix of "Q612ch*"
        {"Q612ch4Za1", 0x5D}, {"Q612ch", 0x5D}, {"K657cP3", 0x5E},     {"Q916c1Ru2", 0x70},
        {"Q852c1Ru2", 0x79},  {"M612", 0x5F},   {"R612", 0x64},        {"K385", 0x8F},
        {"Caldrix", 0x6C},    {"TEST", 0x0B},   {"HP_BL20P_G2", 0x28},
    };
    for (auto const& c : cases) {
        std::string product;
        // The first matching row wins: "Q612" is shorter than the "Q612ch*" prefix and lands on
        // its own row, 0x61, while "Q612ch" and "Q612ch4Za1" match the prefix and get 0x5D.
        EXPECT_EQ(c.type, mapSysIdType(c.id, product)) << c.id;
        EXPECT_FALSE(product.empty()) << c.id;
    }
    // A match overwrites product even when the row's product is "N/A", as the "S2721" row's is.
    std::string product = "kept";
    mapSysIdType("S2721", product);
    EXPECT_EQ("N/A", product);
}

TEST(PfmTables, MapSysIdTypeUnknownLeavesProduct) {
    // The failing ids are empty, too short, lower case or carry a trailing space, so matching is
    // exact and case-sensitive.
    for (char const* id : {"", "K5", "k88", "K88 ", "Q61", "Galmuth", "K55S*x"}) {
        std::string product = "kept";
        try {
            mapSysIdType(id, product);
            // "K55S*x" starts with "K55S" and so does match; only the others fail.
            EXPECT_EQ(std::string("K55S*x"), id);
        } catch (Hal::HalSvcsSysMapNotFoundErr const& e) {
            // The message ends in a space, and product keeps its old value because nothing
            // matched.
            EXPECT_STREQ("HalSvcs: platform name not found in HAL system types ", e.what()) << id;
            EXPECT_EQ("kept", product) << id;
        }
    }
}

TEST(PfmTables, PatternMatching) {
    EXPECT_TRUE(sysIdMatches("K55S*", "K55S"));
    EXPECT_FALSE(sysIdMatches("K55S*", "K55"));
    EXPECT_TRUE(sysIdMatches("Q*ignored", "Q1"));  // text after "*" is not looked at
    EXPECT_TRUE(sysIdMatches("*", ""));
    EXPECT_FALSE(sysIdMatches("K88", "K88x"));
}

TEST(PfmTables, ProbeBitsLookup) {
    uint32_t bits = 7;
    EXPECT_TRUE(lookupProbeBits(0x5F, bits));
    EXPECT_EQ(0u, bits);  // a row of zero bits is still a row
    EXPECT_TRUE(lookupProbeBits(0x0B, bits));
    EXPECT_EQ(0xFFFFFFFFu, bits);
    bits = 7;
    // 0x64 has no probe-bits row: the lookup fails and leaves bits as it was.
    EXPECT_FALSE(lookupProbeBits(0x64, bits));
    EXPECT_EQ(7u, bits);
    EXPECT_FALSE(lookupProbeBits(0, bits));
}

TEST(KeyValTokens, SplitsAtFirstEqualsFirstKeyWins) {
    // Tokens split on spaces, tabs and newlines, each at its first "=": "platform=a=b" gives
    // "a=b", "host=" an empty value, the lone "flag" is both key and value, "=x" has an empty key,
    // and the later "platform" and "family" tokens are dropped.
    std::istringstream in(" platform=a=b\thost=\n\nflag family=3 platform=second\nfamily=4 =x");
    std::map<std::string, std::string> m;
    Hal::readKeyValTokens(in, m);
    std::map<std::string, std::string> want = {
        {"platform", "a=b"}, {"host", ""}, {"flag", "flag"}, {"family", "3"}, {"", "x"}};
    EXPECT_EQ(want, m);
}

TEST(KeyValTokens, EntriesAlreadyPresentAreKept) {
    std::istringstream in("board=P2");
    std::map<std::string, std::string> m = {{"board", "P1"}};
    Hal::readKeyValTokens(in, m);
    // An entry already in the map counts like an earlier token and is not replaced.
    EXPECT_EQ("P1", m["board"]);
}

TEST(KeyValTokens, ParseHex32) {
    struct {
        char const* text;
        bool ok;
        uint32_t value;
    } const cases[] = {
        {"3", true, 3},
        {"0x3", true, 3},
        {"0X1f", true, 0x1f},
        {"ff", true, 0xff},
        {"10zz", true, 0x10},
        {"", false, 0},
        {"zz", false, 0},
        {"0x", true, 0},
        {"0xg", true, 0},
        {"-1", false, 0},
        {"123456789", true, 0xFFFFFFFF},
        {"FFFFFFFF", true, 0xFFFFFFFF},
    };
    // Reading stops at the first character that is not a hex digit, so "10zz" gives 0x10; "0x" and
    // "0xg" still succeed with 0, while "-1" and "zz" fail. v starts at 99 to show it is written
    // even on failure, as 0, and the nine-digit "123456789" is clamped to 0xFFFFFFFF.
    for (auto const& c : cases) {
        uint32_t v = 99;
        EXPECT_EQ(c.ok, Hal::parseHex32(c.text, v)) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
    }
}

}  // namespace
